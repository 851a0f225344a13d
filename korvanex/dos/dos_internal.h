// The DOS menu's pieces, for the menu itself and its tests.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "shared/picklist.h"

namespace kx {

// The command history of one visit of the DOS menu.
struct History {
    PickList* list = nullptr;
    int lines = 0;    // lines read (and commands added)
    int entries = 0;  // lines read that are not comments
    bool available = false;
    bool changed = false;
};
extern History history;

std::string history_file_name();  // home_dir + "\korvanex.HIS"
int history_load();               // 1 when the history is available
void history_save();
void history_free();
std::string history_pick();       // the chosen command, or ""

// The local directory listing of a list of masks separated by blanks.
void local_dir_listing(const std::string& masks, uint8_t attrs);

// "Any": read a command (or take one from the history) and run it.
void dos_run_any();

// The typed-command exit cuts the text here: the text and its Enter fill the 15 keystrokes
// of the keyboard buffer.
std::string typed_command_text(const std::string& text);

// Free disk space as the DOS menu and the guarded run see it (tests put in their own).
using FreeSpaceProbe = std::function<uint64_t(int drive)>;
void set_free_space_probe(FreeSpaceProbe probe);  // empty: the real one
uint64_t dos_free_space(int drive);
// The space the guarded run wants before it swaps; the program never sets it, so it stays 0.
void set_swap_space_required(uint64_t bytes);

void reset_dos();  // the module's state back to its start (tests)

}  // namespace kx
