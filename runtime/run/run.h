// The run operation: a command line through the command interpreter in a pseudo-terminal of
// 25 x 80, its output interpreted into the screen model, keys typed meanwhile passed on.
#pragma once
#include <string>

namespace rt {

// Runs COMSPEC with "/C" and the line. The screen model is the child's terminal: it starts
// as the program left it (cells, cursor, current colour) and stays as the command left it.
// The DOS state (current drive and directories) goes down to the child and what the
// interpreter leaves is taken back. Returns the exit code (a child killed by a signal gives
// 128 + the signal number); 127, with a message on the screen, when the interpreter could
// not be started.
// The swap flag is kept: the host has no memory to give back.
int run(const std::string& line, int swap);

int last_run_exit_code();  // 0 when a run starts
int last_run_swap_flag();

// The typed-command exit: gives the tty back, runs the interpreter with "/C text" in the same
// terminal and the current DOS directory, and ends the process with 0 when it is done.
// Returns only when the interpreter could not be started (after saying so on standard error).
void exec_typed_command(const std::string& text);

// The program file's DOS path ("C:\COMM\KORVANEX"): the interpreter is looked for beside it
// first. Unset, argv[0] of the process is used.
void set_program_file(const std::string& dos_path);

// The interpreter the run operation starts, as a host path: COMSPEC (a host path, a DOS
// path or a name on the host PATH), else "kcommand" beside the program file, else beside the
// running executable. Empty when none is found.
std::string comspec_host_path();

// Key codes as bytes for the child's terminal (xterm sequences), for the given cursor-key
// mode (true: the application mode that full-screen programs switch on). Empty for a key
// that has no bytes.
std::string key_bytes(int key, bool application_cursor = false);

// CP437 for a character the child wrote: the code page's own characters and the glyphs of
// the control codes; '?' for anything else, a blank for an empty cell.
unsigned char cp437_from_child(char32_t u);

// The DOS attribute byte for a cell's colours given as 16-colour palette indices in ANSI
// order (0 black, 1 red, ... 7 white, 8-15 bright), as terminals number them.
unsigned char dos_attr_from_ansi(int fg, int bg);
// And the other way: the SGR sequence that sets a DOS attribute.
std::string sgr_for_attr(unsigned char attr);

}  // namespace rt
