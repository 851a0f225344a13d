// The main program: start-up, the main menu, the File menu, the title screen and the exit.
#pragma once
#include <string>

namespace kx {

int main_program(int argc, char** argv);  // never returns normally: ends in exit_procedure()
void startup(const char* argv0);          // start-up steps 1 to 8
void main_menu();
void file_menu();
void status_line();
void title_screen();
bool return_home();                       // the drive kept by the directory selection, home_dir
[[noreturn]] void exit_procedure();

// The drive number the directory selection keeps (0 = A); start-up sets it to the current drive.
extern int selected_drive;

}  // namespace kx

namespace kx {

// How the program ends once the exit procedure is done. The default leaves the terminal with
// the title screen on it and exits; tests put in one that throws. It must not return.
using ExitHandler = void (*)(int code);
void set_exit_handler(ExitHandler handler);

// Writes a text centred on a row, from column 40 - n div 2 but not below 0; what would run
// past column 79 is cut, so that the text stays in its row.
void write_centred(int row, const std::string& text);

// Each menu's state, back to its start (tests).
void reset_frame();

}  // namespace kx
