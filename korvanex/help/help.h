// The help database and its window.
#pragma once

namespace kx {

// Opens (or creates) MIRDALUS.DBF/.DBT at start-up; ends the program with 123 for an empty name.
void help_open();
// The help window for a context id; shows the message box when it cannot open.
void show_help(int id);

}  // namespace kx
