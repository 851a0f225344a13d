// The DOS menu on the two bottom rows, the command history korvanex.HIS and the local
// directory listing.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "korvanex/dos/dos.h"
#include "korvanex/dos/dos_internal.h"
#include "korvanex/frame/config.h"
#include "korvanex/frame/frame.h"
#include "korvanex/frame/settings.h"
#include "korvanex/help/help.h"
#include "runtime/clock/clock.h"
#include "runtime/dosfs/dosfs.h"
#include "runtime/fields/fields.h"
#include "runtime/keys/keys.h"
#include "runtime/screen/screen.h"
#include "shared/colours.h"
#include "shared/msgbox.h"
#include "shared/picklist.h"
#include "shared/strings.h"

namespace kx {

// The state shared by the load, pick, run and save functions. It owns the pick list, which
// history_free releases; available says that the file could be used, while list may also exist
// without it, for commands of this visit alone.
History history;

namespace {

constexpr const char* kDamaged = "The menu history file is damaged.  Tap ESCape.";
constexpr const char* kHeader2 = "#  WAIT waits as in 'DIR WAIT'.  COMMAND shells.  !e edits history.";
constexpr size_t kHistoryLineMax = 76;
constexpr uint64_t kHeaderSpace = 2049;  // what a new file's two header lines need at least
constexpr uint8_t kHalfTone = 0xB2;     // the bar's fill on a colour display
constexpr uint8_t kAllAttrs = rt::dos::A_READONLY | rt::dos::A_HIDDEN | rt::dos::A_SYSTEM |
                              rt::dos::A_LABEL | rt::dos::A_DIRECTORY | rt::dos::A_ARCHIVE;

// The item's text stands at column on row 23, its message at message_column on row 24.
struct BarItem {
    const char* text;
    int column;
    const char* message;
    int message_column;
};
// The order is fixed by three other places: the position plus one is the choice in the switch of
// dos_menu, the item number in item_message, and the pair of letters in kHotKeys.
constexpr BarItem kItems[] = {
    {"Any", 5, " Swap to disk and run other software ", 9},
    {"Dir", 10, " Get a local Directory listing ", 14},
    {"Shell", 15, " Escape to a DOS shell ", 19},
    {"Browse", 22, " Browse a text file ", 32},
    {"Cls", 30, " Clear the screen ", 34},
    {"Exit", 35, " Return to the main menu ", 45},
    {"Quit", 41, " Quit ", 45},
    {"Help", 47, " General local menu help ", 17},
};
// Two letters for each item, in the order of kItems, so half the index gives the item: "b" is at
// 7, 7 / 2 = 3, and 3 + 1 = 4 is Browse.
constexpr std::string_view kHotKeys = "AaDdSsBbCcEeQqHh";

struct MenuState {
    int choice = 1;  // the lit item stays where it was while the menu is open
};
MenuState menu_state;

// True for a "#" in the first or second position. Without any "#" find returns npos, the largest
// size_t, which is not below 2.
bool comment_line(const std::string& line) {
    return line.find('#') < 2;
}

// Reads a file's bytes as lines ended by CR LF, CR or LF (a file edited with a host editor
// has bare LFs; taking those as one line would cut it to 76 characters and lose the rest on
// the next save). A Ctrl-Z after a line end ends the file. false when it cannot be read.
bool read_lines(const std::string& host, std::vector<std::string>& lines) {
    std::ifstream in(host, std::ios::binary);
    if (!in) return false;
    std::string cur;
    // after_cr lets the LF of a CR LF pair pass without ending a second line; it is cleared there,
    // so a further LF does give an empty line. line_start limits Ctrl-Z to the beginning of a
    // line; elsewhere it is an ordinary character.
    bool line_start = true, after_cr = false;
    char ch;
    while (in.get(ch)) {
        if (ch == '\x1A' && line_start) break;
        if (ch == '\n' && after_cr) {
            after_cr = false;
            continue;
        }
        after_cr = ch == '\r';
        if (ch == '\r' || ch == '\n') {
            lines.push_back(cur);
            cur.clear();
            line_start = true;
            continue;
        }
        cur += ch;
        line_start = false;
    }
    // The loop also stops at the normal end of the file, so only bad() tells a read error from it.
    if (in.bad()) return false;
    // A last line without a line end still counts, while a final line end adds no empty line.
    if (!cur.empty()) lines.push_back(cur);
    return true;
}

// The whole file through a temporary name, so that a failed write leaves the old one.
bool write_whole(const std::string& dos_path, const std::string& bytes) {
    auto host = rt::dos::to_host(dos_path);
    if (!host) return false;
    // The temporary file lies beside the target because a rename cannot cross file systems.
    std::string tmp = *host + ".$$$";
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << bytes;
        // Without the flush, buffered bytes might be written only when the stream is destroyed,
        // and a full disk would go unnoticed.
        out.flush();
        if (!out) {
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), host->c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// Paints rows 23 and 24 and leaves C_SET3 as the standard colour. Mind the argument order:
// framed_window and clear_region take the row first, write_at and set_cursor the column.
void draw_bar() {
    rt::Screen& s = rt::screen();
    s.cursor_off();
    const bool mono = monochrome();
    const std::string fill = mono ? " " : std::string(1, static_cast<char>(kHalfTone));
    const std::string border = mono ? std::string(8, ' ') : std::string(8, static_cast<char>(kHalfTone));
    s.framed_window(23, 0, 24, 79, border, fill, colour(C_SET3), colour(C_SET3), 0);
    set_colour(C_SET3);
    if (mono) s.write_at(0, 23, std::string(80, '\xC4'));
}

// The callback of run_menu for the lit item. Items count from 1, and a number outside the table is
// ignored, since it would index past kItems.
void item_message(int item) {
    if (item < 1 || item > 8) return;
    rt::Screen& s = rt::screen();
    const uint8_t old = s.standard();
    set_colour(C_SET3);
    const char fill = monochrome() ? ' ' : static_cast<char>(kHalfTone);
    // Columns 4 to 73 get the bar's fill first, so a short message leaves no tail of a longer one.
    s.write_at(4, 24, std::string(70, fill));
    s.write_at(kItems[item - 1].message_column, 24, kItems[item - 1].message);
    s.set_standard(old);
}

void shell() {
    rt::Screen& s = rt::screen();
    s.clear_screen();
    s.cursor_on();
    s.write(" Please type EXIT to return to " + settings.prog_name);
    s.newline();
    run_command("COMMAND ", 1);
}

// Both ways out of the menu, Quit and the end of its loop, come through here. The list is freed
// whether or not it was saved.
void leave_history() {
    // A file that could not be read is not written over with this visit's commands alone.
    if (history.changed && history.available) history_save();
    history_free();
}

}  // namespace

std::string history_file_name() { return join(settings.home_dir, "\\korvanex.HIS"); }

// Resetting the whole struct also clears the list pointer, so a second call finds nothing to free.
void history_free() {
    if (history.list) pick_free(history.list);
    history = History{};
}

// Drops the old history first, so every return of 0 leaves it unavailable and without a list. A
// missing file and an empty one are treated alike: both get the header lines.
int history_load() {
    history_free();
    const std::string name = history_file_name();
    auto host = rt::dos::to_host(name);
    auto st = rt::dos::stat(name);
    std::vector<std::string> lines;
    bool read_failed = false;
    if (st && (st->attr & rt::dos::A_DIRECTORY)) {
        message_box(kDamaged);  // a directory in its place cannot be read or created
        return 0;
    }
    if (st && st->size > 0) {
        if (!host || !read_lines(*host, lines)) {
            message_box(kDamaged);
            return 0;
        }
    } else {
        // A new file: the two header lines, when the home drive has room for them.
        std::ofstream create;
        if (host) create.open(*host, std::ios::binary | std::ios::trunc);
        if (!host || !create) {
            message_box(kDamaged);
            return 0;
        }
        if (dos_free_space(settings.home_drive) >= kHeaderSpace) {
            std::string header = "# Menu Command History setup: " + rt::time_text() + "  " +
                                 rt::date_text() + "\r\n" + kHeader2;
            create << header;
            // Closed before it is read back, so that the header has left the buffer; the test
            // below also catches a write that failed only at closing.
            create.close();
            if (!create || !read_lines(*host, lines)) {
                message_box(kDamaged);
                return 0;
            }
        } else {
            // Nothing is written: reading the file opened for writing fails, once.
            create.close();
            // With too little room the history is still available, only empty, and the function
            // returns 1. The file stays empty, so the next visit tries the header again.
            read_failed = true;
        }
    }
    history.list = pick_create();
    history.available = true;
    if (read_failed) message_box(kDamaged);
    for (const std::string& raw : lines) {
        // The list holds the cut line, so a later save writes it back cut as well.
        std::string line = raw.substr(0, kHistoryLineMax);
        pick_add(history.list, line);
        ++history.lines;
        if (!comment_line(line)) ++history.entries;
    }
    return 1;
}

// Needs a list, which is certain when history.available is set, as leave_history checks.
void history_save() {
    std::string bytes;
    const int n = pick_count(history.list);
    bool first_written = false;
    for (int i = 1; i <= n; ++i) {
        // The first line is kept exactly as loaded, even when empty; the others are trimmed and
        // dropped when nothing is left.
        std::string line = i == 1 ? pick_item(history.list, 1) : trim(pick_item(history.list, i));
        if (i > 1 && line.empty()) continue;
        // The line end goes before each line but the first, so the file has none at its end: "#
        // x", "" and " DIR " become "# x", CR LF, "DIR".
        if (first_written) bytes += "\r\n";
        bytes += line;
        first_written = true;
    }
    if (!write_whole(history_file_name(), bytes)) message_box(kDamaged);
}

// Works on a saved copy of the screen and puts it back at the end. Esc and a chosen comment line
// both give the empty string.
std::string history_pick() {
    rt::Screen& s = rt::screen();
    s.push_screen();
    const uint8_t old = s.standard();
    s.framed_window(0, 0, 22, 79, rt::kDoubleLine, " ", colour(C_OTHERS), colour(C_STANDARD), 0);
    set_colour(C_OTHERS);
    // Puts each character of the frame row back in another colour, leaving the frame itself as
    // drawn.
    for (int c = 0; c < rt::kCols; ++c) s.put(c, 0, rt::Cell{s.cell(c, 0).ch, colour(C_OTHERS)});
    s.write_at(10, 0, " Command History ");
    // 17 is the length of " Command History ", so this starts five columns after it.
    s.write_at(10 + 17 + 5, 0, " Pick a command ");
    char count[8];
    std::snprintf(count, sizeof count, "%4d", history.entries);
    s.write_at(55, 0, std::string(" ") + count + " entries ");
    for (int c = 0; c < rt::kCols; ++c) s.put(c, 22, rt::Cell{s.cell(c, 22).ch, colour(C_OTHERS)});
    s.write_at(1, 22, std::string("\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB9   Use PgDn, PgUp, the arrow keys, ") +
                          kPressEscQuit + "  \xCC\xCD\xCD\xCD\xCD\xCD\xCD\xCD");

    set_colour(C_STANDARD);
    int choice = 1;
    pick_choose(history.list, 1, 1, 21, 77, choice, true, false);
    std::string result;
    // Any key other than Esc or Enter goes back into the list.
    for (;;) {
        pick_choose(history.list, 1, 1, 21, 77, choice, false, true);
        int key = rt::last_key();
        if (key == rt::K_ESC) break;
        if (key == rt::K_ENTER) {
            std::string line = pick_item(history.list, choice);
            if (!comment_line(line)) result = line;
            break;
        }
    }
    s.set_standard(old);
    s.pop();
    return result;
}

void local_dir_listing(const std::string& masks, uint8_t attrs) {
    rt::Screen& s = rt::screen();
    std::vector<std::string> words;
    // The added blank ends the last word too. Without it find would return npos there, and npos +
    // 1 is 0, so the loop would start over for ever.
    std::string list = trim(masks) + " ";
    for (size_t start = 0; start < list.size();) {
        size_t end = list.find(' ', start);
        // Two blanks in a row give end equal to start, and no empty mask is stored.
        if (end > start) words.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    // The first mask is tried before anything is drawn, so a listing with no files rings the bell
    // and leaves the screen alone.
    if (words.empty() || rt::dos::find_all(words[0], attrs).empty()) {
        s.bell();
        return;
    }
    const uint8_t old = s.standard();
    s.clear_region(0, 0, 0, 79);
    s.set_cursor(0, 0);
    int listed = 0;
    for (const std::string& mask : words) {
        auto found = rt::dos::find_all(mask, attrs);
        if (found.empty()) {
            // A later mask without files ends the listing; the masks after it are not tried, but
            // the count line still appears.
            s.bell();
            break;
        }
        for (const auto& e : found) {
            std::string name = e.name;
            if (e.attr & rt::dos::A_DIRECTORY) name += "\\";
            s.write_width(name, 15);
            // Five names of 15 columns take 75 of the 80 in a row.
            if (++listed % 5 == 0) s.newline();
        }
    }
    s.newline();
    s.write(std::to_string(listed) + " files. ");
    const int row = s.cursor_row();
    for (int c = 0; c < rt::kCols; ++c) s.put(c, row, rt::Cell{s.cell(c, row).ch, colour(C_WARNINGS)});
    s.set_standard(old);
}

void dos_run_any() {
    rt::Screen& s = rt::screen();
    s.cursor_on();
    s.clear_region(23, 0, 24, 79);
    s.write_at(5, 23, "ESCapes   ! = History  !e edit History  add a 'WAIT' to pause.");
    s.write_at(5, 24, "Enter the program name ");
    std::string field(65, ' ');
    if (rt::read_field(field, 255, "@S40") == rt::K_ESC) return;
    std::string cmd = trim(field);

    if (cmd == "!" || cmd == "!e" || cmd == "!E") {
        const bool edit = cmd != "!";
        if (!history.available) {
            message_box(std::string("History file problem.  ") + kTapEsc);
            return;
        }
        cmd = trim(history_pick());
        // An empty pick and the word "NONE" both mean that nothing is to be run.
        if (cmd.empty() || cmd == "NONE") return;
        if (edit) {
            s.clear_region(23, 0, 24, 79);
            s.write_at(5, 23, " Edit the command ");
            s.set_cursor(10, 24);
            // Esc here gives up the picked command, as at the first prompt.
            std::string edited = cmd;
            if (rt::read_field(edited, 255, "@S60") == rt::K_ESC) return;
            cmd = trim(edited);
            if (cmd.empty()) return;
        }
    }
    if (cmd.empty()) return;

    // Set even when the file is unavailable: the command then goes into a list made for this
    // visit, and leave_history does not save it.
    history.changed = true;
    if (!history.list) history.list = pick_create();
    // Stored before WAIT is cut out and command.com put in front, so the history keeps the command
    // as it was entered or edited.
    pick_add(history.list, cmd);
    ++history.lines;

    bool pause = false;
    // The word is only a mark for this menu and must not reach the program: "DIR WAIT" becomes
    // "DIR" after the trim and pause is set. Only these two spellings count.
    for (const char* word : {"WAIT", "wait"}) {
        size_t at = cmd.find(word);
        if (at != std::string::npos) {
            cmd.replace(at, 4, " ");
            pause = true;
        }
    }
    if (pause) cmd = trim(cmd);

    s.clear_screen();
    s.cursor_on();
    s.write("Swapping to disk.  Please stand by. ");
    s.newline();
    s.write(cut255("Will now run [" + cmd + "]"));
    s.newline();
    const std::string up = upper(cmd);
    // A batch file is no program that DOS can load by itself, so it needs the command interpreter.
    // The test uses the upper-case copy, and cmd keeps its own case.
    if (contains(up, ".BAT") || contains(up, "CHKDSK")) cmd = cut255("command.com /c " + cmd + " ");
    run_command(cmd, 1);
    if (pause) {
        s.set_cursor(79, 23);
        rt::press_any_key();
    }
    s.clear_screen();
}

void reset_dos() {
    history_free();
    menu_state = MenuState{};
    set_free_space_probe({});
    set_swap_space_required(0);
}

void dos_menu() {
    rt::Screen& s = rt::screen();
    menu_state = MenuState{};
    // The result is not needed here: the menu also works without a history, and dos_run_any checks
    // available before it offers the list.
    history_load();
    set_colour(C_STANDARD);
    s.clear_screen();
    for (;;) {
        draw_bar();
        // The prompts are set again on each turn because draw_bar has just painted over their row.
        for (const BarItem& it : kItems) rt::menu_prompt_at(it.column, 23, it.text);
        rt::run_menu(menu_state.choice, item_message);
        rt::menu_clear();
        set_colour(C_STANDARD);
        const int key = rt::last_key();
        if (key == rt::K_F1) {
            show_help(7);
            continue;
        }
        if (key == rt::K_ESC || key == rt::K_F3) break;
        // The range check keeps larger key codes from turning into letters when cast to char. A
        // key that is no hot key leaves the choice as it is.
        if (key > 0 && key < 128) {
            size_t at = kHotKeys.find(static_cast<char>(key));
            if (at != std::string_view::npos) menu_state.choice = static_cast<int>(at / 2) + 1;
        }
        // A break inside the switch leaves only the switch, so this flag carries Exit out to the
        // loop.
        bool leave = false;
        switch (menu_state.choice) {
            case 1: dos_run_any(); break;
            case 2: local_dir_listing("*.*", kAllAttrs); break;
            case 3: shell(); break;
            case 4:
                // The text browser asks for a name here and the screen is cleared after it;
                // until the browser is built the item only comes back to the menu.
                break;
            case 5: s.clear_region(0, 0, 22, 79); break;
            case 6: leave = true; break;
            case 7:
                // Comes before exit_procedure so that a changed history is saved first.
                leave_history();
                exit_procedure();
            case 8: show_help(7); break;
            default: break;
        }
        if (leave) break;
    }
    leave_history();
    set_colour(C_OTHERS);
    s.clear_screen();
}

}  // namespace kx
