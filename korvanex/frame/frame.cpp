/*
 * Carries the program from start to end: startup fills the settings from the program path, the
 * configuration file and the instruction file, main_menu loops over the menu bar, and
 * exit_procedure tidies up and ends the process. Both menus here work alike: they set the prompts,
 * call run_menu, then read last_key to learn how the user left. The bar's choice is kept in state,
 * so it survives a trip into a submenu. startup has to come first, because the menus, the status
 * line and the exit rely on the settings it fills.
 */
#include "korvanex/frame/frame.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "korvanex/dos/dos.h"
#include "korvanex/frame/config.h"
#include "korvanex/frame/edit_step.h"
#include "korvanex/frame/ini.h"
#include "korvanex/frame/other.h"
#include "korvanex/frame/settings.h"
#include "korvanex/help/help.h"
#include "runtime/clock/clock.h"
#include "runtime/console/console.h"
#include "runtime/console/cp437.h"
#include "runtime/dosfs/dosfs.h"
#include "runtime/fields/fields.h"
#include "runtime/keys/keys.h"
#include "runtime/screen/screen.h"
#include "shared/colours.h"
#include "shared/msgbox.h"
#include "shared/strings.h"

namespace kx {

int selected_drive = 0;

namespace {

// column has two uses: in kMainItems it is where the item stands in the bar, in kFileItems where
// its message starts on row 24.
struct BarItem {
    const char* text;
    int column;
    const char* message;
};
// The position, counted from 1, is the item number run_main_item switches on, and the letter pairs
// in kMainHotKeys follow the same order.
constexpr BarItem kMainItems[] = {
    {"File", 3, "File oriented choices: Menu  List file  Quit"},
    {"Directory", 10, "Directory selection and management"},
    {"Transfer", 22, "Send & Receive files"},
    {"Phone", 33, "Phone:  Select where to call"},
    {"Other", 41, "Other - setup etc"},
    {"Help (F1)", 70, "The on-line help. (Its User changeable)"},
};
constexpr std::string_view kMainHotKeys = "FfDdTtPpOoHh";

constexpr BarItem kFileItems[] = {
    {"Build", 10, "Build a file containing the files to transfer"},
    {"Dos menu", 10, "A simple DOS menu - shell, browse, ..."},
    {"Edit", 22, "Edit a file or files"},
    {"Save", 22, "Save the settings"},
    {"Quit", 22, "Quit: to DOS"},
};
constexpr std::string_view kFileHotKeys = "BbDdEeSsQq";

constexpr const char* kWorkFiles[] = {"DIRECTRY.DBF", "FILELIST.DBF", "DIRLIST.FDX",
                                      "FILESNDX.FDX", "RESTORE.UP"};

struct FrameState {
    int main_choice = 1;  // the menu bar starts on the item chosen last
    ExitHandler exit_handler = nullptr;
};
FrameState state;

// The item of a hot key: both cases of a letter stand side by side in the string.
int hot_key_item(std::string_view keys, int key) {
    // Codes outside 1 to 127 are not plain characters, and the cast to char could turn them into
    // letters: 326 would become 70, an F.
    if (key <= 0 || key >= 128) return 0;
    size_t pos = keys.find(static_cast<char>(key));
    // In kMainHotKeys T is at 4 and t at 5: (4 + 2) / 2 and (5 + 2) / 2 both give item 3. Items
    // start at 1, which leaves 0 for no hot key.
    return pos == std::string_view::npos ? 0 : static_cast<int>(pos + 2) / 2;
}

void draw_bar() {
    rt::Screen& scr = rt::screen();
    set_colour(C_SET3);
    scr.write_at(0, 0, std::string(rt::kCols, ' '));
    for (const BarItem& it : kMainItems) scr.write_at(it.column, 0, it.text);
    scr.write_at(53, 0, "F7 noburn");
}

// Columns 6 to 71 are blanked first, so a shorter message leaves no tail of the one before.
void row24_message(const char* message, int column) {
    rt::Screen& scr = rt::screen();
    scr.write_at(6, 24, std::string(66, ' '));
    scr.write_at(column, 24, message);
}

std::string current_path_of_current_drive() {
    int d = rt::dos::current_drive();
    return std::string(1, static_cast<char>('A' + d)) + ":" + rt::dos::current_dir(d);
}

// home_dir can come with or without its last backslash: startup cuts it off, repair_home_dir
// leaves it on.
std::string home_file(const char* name) {
    std::string dir = settings.home_dir;
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    return dir + name;
}

// What DOS left on the display, as lines for the terminal's main screen.
std::string final_screen_text() {
    const rt::Screen& scr = rt::screen();
    // With -1 a blank screen gives an empty string; blank rows between filled ones are kept.
    int last = -1;
    for (int r = 0; r < rt::kRows; ++r)
        if (!rtrim(scr.row_text(r)).empty()) last = r;
    std::string out;
    for (int r = 0; r <= last; ++r) {
        for (char c : rtrim(scr.row_text(r))) out += rt::cp437::to_utf8(static_cast<uint8_t>(c));
        out += '\n';
    }
    return out;
}

[[noreturn]] void end_program(int code) {
    if (state.exit_handler) state.exit_handler(code);
    rt::console().present(rt::screen());
    // Asked before the console is replaced: afterwards it would be headless every time and the
    // text would never be printed.
    bool terminal = dynamic_cast<rt::HeadlessConsole*>(&rt::console()) == nullptr;
    std::string text = final_screen_text();
    // Dropping the terminal console gives the tty back (modes, main screen, cursor); the
    // title screen then goes onto the main screen as plain lines, where DOS would have left it.
    rt::set_console(std::make_unique<rt::HeadlessConsole>());
    if (terminal) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    std::exit(code);
}

void run_main_item(int item) {
    rt::Screen& scr = rt::screen();
    switch (item) {
        case 1: file_menu(); break;
        case 2: break;  // Directory menu: wired when the selection lands
        case 3: break;  // Transfer menu: wired when the transfer lands
        case 4:
            scr.set_cursor(10, 12);
            break;  // Phone menu: wired when the phone lands
        case 5: other_menu(); break;
        case 6: break;  // Help menu: wired when the help menu lands
        default: break;
    }
}

}  // namespace

void set_exit_handler(ExitHandler handler) { state.exit_handler = handler; }

// The exit handler outlives the reset, while the menu bar goes back to item 1 and the drive to 0.
void reset_frame() {
    ExitHandler h = state.exit_handler;
    state = FrameState{};
    state.exit_handler = h;
    selected_drive = 0;
}

void write_centred(int row, const std::string& text) {
    std::string t = text;
    // A text of 20 characters starts at 40 - 10 = 30. From 82 characters on the difference is
    // negative and max holds the column at 0.
    int col = std::max(0, 40 - static_cast<int>(t.size()) / 2);
    // 81 characters start at column 0 as well and would spill into the next row.
    if (col + static_cast<int>(t.size()) > rt::kCols) t.resize(static_cast<size_t>(rt::kCols - col));
    rt::screen().write_at(col, row, t);
}

// exit_procedure finishes through end_program, which calls std::exit, so there is no value to
// return here.
int main_program(int argc, char** argv) {
    startup(argc > 0 && argv[0] ? argv[0] : "");
    main_menu();
    rt::screen().cursor_on();
    exit_procedure();
}

void startup(const char* argv0) {
    reset_settings();
    colour_defaults();

    std::string path = rt::dos::program_path(argv0);
    settings.program_file = path;
    size_t slash = path.rfind('\\');
    // The last backslash is left out: "C:\TOOLS\KORV.EXE" gives "C:\TOOLS", and a program in the
    // root gives "C:", which repair_home_dir turns into "C:\".
    settings.home_dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    settings.prog_name = file.substr(0, file.find('.')).substr(0, 8);
    // A is 65, so a path on C: gives 2, and an empty path gives 0. This counts on an upper-case
    // drive letter.
    settings.home_drive = path.empty() ? 0 : path[0] - 65;

    int d = rt::dos::current_drive();
    settings.working_dr = std::string(1, static_cast<char>('A' + d)) + ":";
    settings.f_dir = settings.working_dr + rt::dos::current_dir(d);
    selected_drive = d;
    // Dialling list from DIALFILE: wired when the dialling list lands.

    // The help database, beside the program unless the current directory holds one.
    help_open();

    // Needs program_file and home_dir from above to find the file, and precedes ini_read because
    // it may restore local_ini_filename.
    cfg_startup_load();
    if (!ini_read(settings.local_ini_filename))
        message_box(std::string("Unable to find KORVANEX.INI.  ") + kTapEsc);
    // Dialling list again, from the DIALFILE the instructions may name: wired with the list.

    if (settings.working_dr.empty())
        settings.working_dr = std::string(1, static_cast<char>('A' + rt::dos::current_drive())) + ":";
    // The load copies working_dr and f_dir even when blank, so the defaults set earlier may be
    // gone. f_dir is built on working_dr and therefore comes second.
    if (settings.f_dir.empty()) settings.f_dir = settings.working_dr + rt::dos::current_dir();
}

void main_menu() {
    rt::Screen& scr = rt::screen();
    scr.cursor_off();
    set_colour(C_OTHERS);
    scr.clear_screen();
    auto item_message = [](int item) {
        if (item < 1 || item > 6) return;
        set_colour(C_SET3);
        row24_message(kMainItems[item - 1].message, 23);
        status_line();
        // status_line has switched to C_OTHERS, so the bar's colour is set again.
        set_colour(C_SET3);
    };
    for (;;) {
        scr.cursor_off();
        set_colour(C_SET3);
        draw_bar();
        for (const BarItem& it : kMainItems) rt::menu_prompt_at(it.column, 0, it.text);
        rt::run_menu(state.main_choice, item_message);
        rt::menu_clear();
        draw_bar();
        int key = rt::last_key();
        scr.cursor_on();
        if (key == rt::K_F1) continue;  // Help menu: wired when the help menu lands
        if (key == rt::K_F3 || key == rt::K_ESC) break;
        if (key == rt::K_F7) {
            screen_saver(settings.MESSAGE);
            continue;
        }
        if (key == rt::K_ALT_D || key == rt::K_ALT_H) {
            scr.set_cursor(10, 12);
            continue;  // dial and hang-up: wired when the phone lands
        }
        // A letter key picks its item directly; for other keys hot is 0 and main_choice stays as
        // it is.
        if (int hot = hot_key_item(kMainHotKeys, key)) state.main_choice = hot;
        run_main_item(state.main_choice);
    }
    scr.cursor_off();
    set_colour(C_STANDARD);
}

// The screen pushed here is popped at the very end, so Esc and F3 break out of the loop instead of
// returning.
void file_menu() {
    rt::Screen& scr = rt::screen();
    scr.push_screen();
    scr.framed_window(1, 1, 8, 13, rt::kSingleLine, " ", colour(C_SET3), colour(C_SET3),
                      colour_table[C_SHADOW]);
    int choice = 1;
    bool leave = false;
    while (!leave) {
        scr.cursor_off();
        set_colour(C_SET3);
        for (int i = 0; i < 5; ++i) rt::menu_prompt_at(3, 2 + i, kFileItems[i].text);
        rt::run_menu(choice, [](int item) {
            if (item >= 1 && item <= 5)
                row24_message(kFileItems[item - 1].message, kFileItems[item - 1].column);
        });
        rt::menu_clear();
        int key = rt::last_key();
        scr.cursor_on();
        if (key == rt::K_F1) {
            show_help(3);
            continue;
        }
        if (key == rt::K_F3 || key == rt::K_ESC) break;
        if (int hot = hot_key_item(kFileHotKeys, key)) choice = hot;
        switch (choice) {
            case 1: break;  // Build menu and ARCHIVE.BAT: wired when the selection lands
            case 2:
                scr.push_screen();
                dos_menu();
                scr.pop();
                break;
            case 3:
                edit_step();
                // After an edit the File menu closes, while the DOS menu and Save come back to it.
                leave = true;
                break;
            case 4:
                cfg_save();
                scr.write_at(6, 23, "Saved " + rt::time_text());
                break;
            // Ends the process, so no break is needed.
            case 5: exit_procedure();
            default: break;
        }
    }
    scr.cursor_off();
    set_colour(C_STANDARD);
    scr.pop();
}

void status_line() {
    rt::Screen& scr = rt::screen();
    set_colour(C_OTHERS);
    // Any value but 1 hides the status. Both ways cover columns 6 to 71, which is 66 characters,
    // so old text goes in either case.
    if (settings.ydisplay_run_status != 1) {
        scr.clear_region(21, 6, 23, 71);
        return;
    }
    for (int r = 21; r <= 23; ++r) scr.write_at(6, r, std::string(66, ' '));
    std::string current = current_path_of_current_drive();
    if (!same(settings.home_dir, current)) {
        write_centred(21, "Home: " + settings.home_dir);
        write_centred(22, "Current: " + current);
    } else {
        write_centred(22, "Home: " + settings.home_dir);
    }
    std::string phone = same(settings.phone_num, "") ? "Blank" : settings.phone_num;
    // A colon marks a path with its own drive; without one working_dr goes in front, so "C:" and
    // "\DATA" give "C:\DATA".
    std::string setting = contains(settings.f_dir, ":") ? settings.f_dir
                                                        : settings.working_dr + settings.f_dir;
    write_centred(23, cut255("Phone: " + phone + "   Setting: " + setting));
}

void title_screen() {
    rt::Screen& scr = rt::screen();
    set_colour(C_BORDERS);
    scr.framed_window(4, 5, 20, 74, rt::kDoubleLine, " ", colour(C_FILLS), colour(C_FILLS),
                      colour_table[C_SHADOW]);
    scr.write_at(25, 4, " File Clumper & Protocol tool ");
    write_centred(6, settings.prog_name + "   Version " + "1.00" + "   Created " +
                         "December 16, 1994");
    write_centred(18, kNoticeLine);
    scr.newline();
    scr.newline();
}

// On failure two boxes appear, the second naming the directory, and the caller gets false with the
// drive selection already made.
bool return_home() {
    rt::dos::select_drive(selected_drive);
    if (rt::dos::change_dir(settings.home_dir)) return true;
    rt::Screen& scr = rt::screen();
    scr.bell();
    scr.bell();
    message_box(std::string("Unable to return to home directory  ") + kTapEsc);
    message_box(settings.home_dir + " " + kTapEsc);
    return false;
}

// The title is drawn before the directory change so that a failure message lands on the finished
// screen. repair_home_dir runs ahead of change_dir, which could otherwise be given a bare "C:".
// The work files are erased only once the home directory has been reached, and the program ends
// with code 0 either way.
void exit_procedure() {
    rt::Screen& scr = rt::screen();
    set_colour(C_STANDARD);
    scr.clear_screen();
    scr.cursor_on();
    title_screen();
    repair_home_dir();
    rt::dos::select_drive(settings.home_drive);
    if (!rt::dos::change_dir(settings.home_dir)) {
        scr.newline();
        scr.write("Unable to return to home directory");
        scr.newline();
        scr.write(settings.home_dir);
        scr.bell();
    } else {
        for (const char* name : kWorkFiles) {
            std::string path = home_file(name);
            if (rt::dos::file_exists(path)) rt::dos::erase(path);
        }
    }
    end_program(0);
}

}  // namespace kx
