/*
 * Runs a small pop-up menu that switches three run options, and a screen saver that moves a
 * message about until a key is pressed. The menu loops over drawing, choosing and acting: help
 * redraws it, while Esc, F3 or a switched option leads to the common exit, which restores the
 * screen and saves the configuration. The saver keeps its message between calls and puts back the
 * screen and cursor position it found.
 */
#include "korvanex/frame/other.h"

#include <string_view>

#include "korvanex/frame/config.h"
#include "korvanex/frame/settings.h"
#include "korvanex/help/help.h"
#include "runtime/clock/clock.h"
#include "runtime/fields/fields.h"
#include "runtime/keys/keys.h"
#include "runtime/screen/screen.h"
#include "shared/colours.h"
#include "shared/strings.h"

namespace kx {
namespace {

struct SaverState {
    std::string message = kSaverDefault;  // keeps the last message shown
};
SaverState saver;

// A write that stays inside its row: the screen must not wrap or scroll under the saver.
void put_in_row(int col, int row, std::string_view text) {
    if (col < 0 || col >= rt::kCols) return;
    rt::screen().write_at(col, row, text.substr(0, static_cast<size_t>(rt::kCols - col)));
}

struct OtherItem {
    const char* text;
    const char* message;
    int column;
};
constexpr OtherItem kOtherItems[] = {
    {"Status", "Display status or not", 25},
    {"Quit-run", "Quit or Run/Swap MAKECALL.BAT & HANGUP.BAT", 15},
    {"Run-swap", "Swap to disk or just run MAKECALL.BAT & HANGUP.BAT", 15},
};
// Two letters for each item, in menu order, so that a position in this string gives the item
// number.
constexpr std::string_view kOtherHotKeys = "SsQqRr";

// Anything but 1 becomes 1, so an odd stored value is back to 0 or 1 after one switch.
int toggled(int v) { return v == 1 ? 0 : 1; }

}  // namespace

void reset_screen_saver() { saver = SaverState{}; }
std::string saver_message() { return saver.message; }

void other_menu() {
    rt::Screen& scr = rt::screen();
    set_colour(C_OTHERS);
    scr.cursor_off();
    scr.push_screen();
    int choice = 1;
    for (;;) {
        set_colour(C_SET3);
        scr.cursor_off();
        scr.framed_window(1, 39, 7, 57, rt::kSingleLine, " ", colour(C_SET3), colour(C_SET3),
                          colour_table[C_SHADOW]);
        scr.write_at(41, 5, "unused");
        for (int i = 0; i < 3; ++i) rt::menu_prompt_at(41, 2 + i, kOtherItems[i].text);
        scr.write_at(51, 2, settings.ydisplay_run_status == 1 ? "On" : "Off");
        // Swap or Run is shown only while yquit is 0, though item 3 switches yswap in either case.
        if (settings.yquit == 0) {
            scr.write_at(51, 4, settings.yswap == 1 ? "Swap" : "Run");
            scr.write_at(51, 3, "RuSw");
        } else {
            scr.write_at(51, 3, "Quit");
        }
        rt::run_menu(choice, [&](int item) {
            if (item < 1 || item > 3) return;
            // Blanks columns 6 to 71, which covers the longest message (columns 15 to 64), so
            // nothing of the previous one is left.
            scr.write_at(6, 24, std::string(66, ' '));
            scr.write_at(kOtherItems[item - 1].column, 24, kOtherItems[item - 1].message);
        });
        int key = rt::last_key();
        rt::menu_clear();
        scr.cursor_on();
        if (key == rt::K_F1) {
            show_help(10);
            continue;
        }
        if (key == rt::K_F3 || key == rt::K_ESC) break;
        // Codes outside 1 to 127 are kept from the cast to char, which could turn them into a
        // letter.
        if (key > 0 && key < 128) {
            size_t pos = kOtherHotKeys.find(static_cast<char>(key));
            // Maps each pair to one item: S and s at 0 and 1 give 1, Q and q at 2 and 3 give 2, R
            // and r give 3.
            if (pos != std::string_view::npos) choice = static_cast<int>(pos + 2) / 2;
        }
        // Every item switches its option, and a change leaves the menu.
        if (choice == 1) settings.ydisplay_run_status = toggled(settings.ydisplay_run_status);
        else if (choice == 2) settings.yquit = toggled(settings.yquit);
        else if (choice == 3) settings.yswap = toggled(settings.yswap);
        else continue;
        break;
    }
    scr.cursor_off();
    set_colour(C_STANDARD);
    scr.pop();
    cfg_save();
}

int screen_saver(const std::string& message) {
    std::string text = trim(message);
    // An empty message brings back the last one. A new one is kept even if a waiting key ends the
    // call just below.
    if (!text.empty()) saver.message = cut255("  " + text + "  ");
    const std::string& msg = saver.message;
    const int n = static_cast<int>(msg.size());

    // A key typed before F7 ends the saver before it starts.
    if (rt::key_waiting()) return rt::read_key();

    rt::Screen& scr = rt::screen();
    int counter = 15, step = 3, row = 0, col = 0;
    rt::Region saved = scr.save_region(0, 0, rt::kRows - 1, rt::kCols - 1);
    // Taken before the clear, which homes the cursor, so that it comes back where it was.
    int cur_col = scr.cursor_col(), cur_row = scr.cursor_row();
    scr.clear_screen();
    scr.cursor_off();
    int key = 0;
    do {
        ++counter;
        // The counter doubles as the colour, so the text changes colour at each step.
        scr.set_standard(static_cast<uint8_t>(counter));
        // The text moves down one row a step, so the row above holds the previous copy. Row 24 is
        // cleared separately when the walk returns to the top.
        if (row > 0) scr.clear_region(row - 1, 0, row, rt::kCols - 1);
        put_in_row(col, row, msg);
        if (col < 15 && (row < 5 || row > 20))
            put_in_row(col + n, row, rt::time_text() + "  ");
        key = rt::wait_key(1);
        ++row;
        if (row > 24) {
            scr.clear_region(24, 0, 24, rt::kCols - 1);
            row = 0;
        }
        // With the default message of 55 characters, column 21 gives 80, so the text returns to
        // the left, at column 5 for the top rows and 0 further down.
        if (col + n + 4 > 79) col = row < 6 ? 5 : 0;
        else col += step;
        if (counter > 120) {
            scr.clear_screen();
            counter = 0;
            // Each colour round changes the sideways step: 3, 4, 5, then 1 again.
            if (++step > 5) step = 1;
        }
    } while (key == 0);
    scr.restore_region(saved);
    // The loop left the standard colour at its last counter value.
    set_colour(C_STANDARD);
    scr.cursor_on();
    scr.set_cursor(cur_col, cur_row);
    return key;
}

}  // namespace kx
