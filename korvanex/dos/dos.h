// Running other programs, and the DOS menu with its command history.
#pragma once
#include <string>

namespace kx {

// The run operation through the command interpreter; swap 1 saves the configuration first
// and loads it again afterwards. Returns the program's exit code.
int run_command(const std::string& line, int swap);
// Swap-and-run with its pause: the Transfer menu's send and receive, dialling.
void swap_and_run(const std::string& line);
// The guarded run: a command line ending in "WAIT" pauses after it; a nonzero exit code is
// reported in a message box.
void guarded_run(const std::string& line);
// The typed-command exit: the text goes to the command interpreter and the program ends.
[[noreturn]] void typed_command_exit(const std::string& text);

void dos_menu();

}  // namespace kx
