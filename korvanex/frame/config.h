// KORVANEX.CFG: the working state saved beside the program.
#pragma once
#include <string>

namespace kx {

bool cfg_save();          // writes the file from the settings (through a temporary name)
bool cfg_load();          // restores the settings; false when the file is missing or unreadable
void cfg_startup_load();  // start-up: load, or tell the user and write a new file
void repair_home_dir();   // gives home_dir its ":\" when it lacks one

std::string cfg_file_name();  // home_dir, "\" and KORVANEX.CFG
// Reads a file's bytes into the value slots and copies the slots to the settings, as a load
// does once the file is read (no message, no save). Any bytes are safe.
void cfg_apply_bytes(const std::string& bytes);
void cfg_reset_slots();  // the value slots back to empty (tests)

}  // namespace kx
