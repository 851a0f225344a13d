// The main program: start-up, the main menu, the File menu, the title screen and the exit.
#pragma once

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
