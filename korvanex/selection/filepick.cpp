// The single-file pick list: one file of the current directory for a viewer or an editor.
#include "korvanex/selection/filepick.h"

#include <cstdio>
#include <string>

#include "runtime/dosfs/dosfs.h"
#include "runtime/keys/keys.h"
#include "runtime/screen/screen.h"
#include "shared/colours.h"
#include "shared/picklist.h"
#include "shared/strings.h"

namespace kx {

namespace {

// Programs, index and database files, archives and spreadsheets: nothing a text viewer or
// editor can show.
constexpr const char* kExcluded[] = {"EXE", "COM", "OBJ", "FDX", "DBF", "DBT",
                                     "NDX", "NTX", "LZH", "ARC", "ZIP", "WKS"};
// Asks for entries of every kind; directories and unsuitable file types are sorted out afterwards
// in pick_one_file.
constexpr uint8_t kAllAttrs = rt::dos::A_READONLY | rt::dos::A_HIDDEN | rt::dos::A_SYSTEM |
                              rt::dos::A_LABEL | rt::dos::A_DIRECTORY | rt::dos::A_ARCHIVE;

// Takes what follows the first dot, without the dot: "NOTES.TXT" gives "TXT", and "README" gives
// an empty string, which matches nothing in kExcluded.
std::string extension(const std::string& name) {
    size_t dot = name.find('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

bool excluded(const std::string& name) {
    std::string ext = extension(name);
    for (const char* x : kExcluded)
        if (same(ext, x)) return true;
    return false;
}

// The number is right-aligned in four columns and a blank follows, as in "  12 NOTES.TXT".
// pick_one_file cuts the name out of the row by this layout, so the two must change together.
std::string numbered(int n, const std::string& text) {
    char num[16];
    std::snprintf(num, sizeof num, "%4d", n);
    return std::string(num) + " " + text;
}

}  // namespace

// Gives the chosen name, or an empty string for "NONE", for Esc and when there is nothing to list.
std::string pick_one_file(const std::string& mask) {
    auto found = rt::dos::find_all(mask, kAllAttrs);
    // A mask without any match falls back to the whole directory.
    if (found.empty()) found = rt::dos::find_all("*.*", kAllAttrs);
    rt::Screen& s = rt::screen();
    s.push_region(0, 25, 24, 55);

    PickList* list = pick_create();
    pick_add(list, numbered(0, "NONE"));
    int count = 0;
    for (const auto& e : found) {
        if (e.attr == rt::dos::A_DIRECTORY) continue;
        if (trim(e.name).empty() || excluded(e.name)) continue;
        // count goes up only for files that are listed, so the numbers have no gaps.
        pick_add(list, numbered(++count, e.name));
    }

    std::string result;
    // With only the "NONE" row in the list no window is opened, and result stays empty.
    if (count > 0) {
        const uint8_t old = s.standard();
        s.framed_window(0, 30, 23, 51, rt::kDoubleLine, " ", colour(C_BORDERS), colour(C_OTHERS), 6);
        set_colour(C_OTHERS);
        char num[16];
        std::snprintf(num, sizeof num, "%4d", count);
        s.write_at(33, 22, std::string("[ ") + num + " files ]");
        s.write_at(34, 0, " Pick a File ");
        int choice = 1;
        pick_choose(list, 1, 31, 21, 49, choice, false, false);
        if (choice > 0 && rt::last_key() != rt::K_ESC) {
            std::string row = pick_item(list, choice);
            // Drops the four number columns, then the blank behind them: "  12 NOTES.TXT" becomes
            // " NOTES.TXT" and then "NOTES.TXT".
            std::string name = row.size() > 4 ? row.substr(4) : "";
            size_t start = name.find_first_not_of(' ');
            name = start == std::string::npos ? "" : name.substr(start);
            if (!same(name, "NONE")) result = rtrim(name);
        }
        s.set_standard(old);
    }
    // The list and the pushed region exist whether or not the window was shown, so both are
    // released outside the block.
    pick_free(list);
    s.pop();
    return result;
}

}  // namespace kx
