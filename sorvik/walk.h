// The tree walk and the PATH walk that fill the directory list and the file list.
#pragma once
#include <string>

#include "runtime/clock/clock.h"
#include "runtime/dosfs/dosfs.h"

namespace sv {

struct WalkState {
    std::string pattern;
    std::string first_ext, second_ext;  // wanted extensions
    std::string root;                   // "C:\"
    std::string current_path;           // "C:", "C:\A", "C:\", or a PATH entry ending in "\"
    int depth = 0;
    bool show_dirs = false, show_files = false, path_mode = false, local = false;
    long date_limit = 0;
    rt::DosDate today;
    std::string path_list;
};
WalkState& walk_state();

// Runs the walk over the pattern text; leaves the current drive and directory where it ended.
void walk(const std::string& pattern);

// The two writers. add_directory: false when the path was already there.
bool add_directory(const std::string& path);
void add_file(const rt::dos::FindEntry& entry);

// The full path of a file as it is recorded: the first 15 characters of the name joined to
// the current path, and the doubled-backslash rule.
std::string file_path(const std::string& current_path, const std::string& name);

// The next PATH entry, ending in "\", with its directory now current; "*****" when the list
// was exhausted, "" when the last entries all failed.
std::string next_path_entry();

}  // namespace sv
