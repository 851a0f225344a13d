// The help database and its window.
#pragma once
#include <string>

namespace kx {

// Opens (or creates) MIRDALUS.DBF/.DBT at start-up; ends the program with 123 for an empty name.
void help_open();
// The help window for a context id; shows the message box when it cannot open.
void show_help(int id);

// The same opening for another base name (help_open passes "MIRDALUS").
void help_open(const std::string& name);
// The help window alone: false when it cannot be shown (no database, no room for a new
// entry). show_help is this plus the saved input state and the failure message.
bool help_window(int id);

// The context id that F1 in an input line asks for; 0 (the default) is none. A screen that
// reads an input line sets it before and puts the old one back after.
void set_help_context(int id);
int help_context();

// Tests: close the database, and how an empty name ends the program (default: exit).
void help_close();
using HelpExitHandler = void (*)(int code);
void set_help_exit_handler(HelpExitHandler handler);

}  // namespace kx
