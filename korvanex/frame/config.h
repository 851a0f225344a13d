// KORVANEX.CFG: the working state saved beside the program.
#pragma once

namespace kx {

bool cfg_save();          // writes the file from the settings (through a temporary name)
bool cfg_load();          // restores the settings; false when the file is missing or unreadable
void cfg_startup_load();  // start-up: load, or tell the user and write a new file
void repair_home_dir();   // gives home_dir its ":\" when it lacks one

}  // namespace kx
