// The help window editor: the small menu behind F2 and its tools (resize, colours, title,
// the editor keys page, the raw record editor). Every tool writes into the record at once.
#include <algorithm>
#include <string>

#include "korvanex/help/help_internal.h"
#include "runtime/fields/fields.h"
#include "runtime/keys/keys.h"
#include "runtime/recedit/recedit.h"
#include "runtime/screen/screen.h"
#include "shared/colours.h"
#include "shared/picklist.h"
#include "shared/strings.h"

namespace kx::help {

namespace {

// The order matters: an item's place here is its row in the box, its pair of letters in kHotKeys
// and its case number in editor_menu, so a new or moved item has to change all of them together.
constexpr const char* kItems[] = {"Exit     ", "Add/edit ", "Resize   ", "Colours  ",
                                  "Title    ", "Keys edit", "Low edit "};
constexpr int kItemCount = 7;
// Two characters for each item, in the order of kItems, so a key found at position p belongs to
// item (p + 2) / 2: 'R' at 4 and 'r' at 5 both give 3, "Resize".
constexpr std::string_view kHotKeys = "EeAaRrCcTtKkLl";
constexpr uint8_t kPromptColour = 113;  // blue on light grey

// The letter menu, starting on a given item (the shared one always starts on the first).
int letter_menu_from(int& choice) {
    // Gives the item number for Enter or for an item's first letter, and 0 for Esc; other keys
    // only go round the loop again. choice is the caller's own variable, so the place of the bar
    // outlives the call.
    int count = rt::menu_prompt_count();
    for (;;) {
        rt::run_menu(choice);
        int key = rt::last_key();
        if (key == rt::K_ENTER) return choice;
        if (key == rt::K_ESC) return 0;
        if (key == rt::K_PGUP || key == rt::K_PGDN) continue;
        if (key == rt::K_HOME) { choice = 1; continue; }
        if (key == rt::K_END) { choice = count; continue; }
        // Larger codes must not reach the cast below, which keeps one byte: 321 would become 65
        // and pass for the letter 'A'.
        if (key > 254) continue;
        char up = static_cast<char>(key >= 'a' && key <= 'z' ? key - 32 : key);
        for (int i = 1; i <= count; ++i) {
            std::string text = rt::menu_prompt_text(i);
            size_t at = text.find_first_not_of(' ');
            if (at == std::string::npos) continue;
            char c = text[at];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (c == up) {
                choice = i;
                return i;
            }
        }
    }
}

// Writes text at a row and column that may lie off the screen; only the visible part shows.
void write_clipped(int col, int row, const std::string& text) {
    rt::Screen& s = rt::screen();
    if (row < 0 || row >= rt::kRows) return;
    for (size_t i = 0; i < text.size(); ++i) {
        int c = col + static_cast<int>(i);
        if (c >= 0 && c < rt::kCols) s.put(c, row, {static_cast<uint8_t>(text[i]), s.standard()});
    }
}

// A two-digit prompt at (24, col); Esc keeps the old value and is reported.
bool ask_number(int col, const std::string& label, int& value) {
    rt::Screen& s = rt::screen();
    s.write_at(col, 24, "");
    s.write_width(label, 14);
    // The input starts right behind the label's text, not behind its 14 columns: for "Upper row ",
    // 10 characters long, that is col + 10.
    s.set_cursor(col + static_cast<int>(label.size()), 24);
    // Left-aligned, so that typing over a one-digit value gives what was typed.
    std::string v = pad(std::to_string(std::clamp(value, 0, 99)), 2);
    int key = rt::read_field(v, 2, "99");
    // value has not been touched yet, so Esc leaves even a number outside 0 to 99 as it was; the
    // clamp above only shapes what is offered for editing.
    if (key == rt::K_ESC) return false;
    std::string t = trim(v);
    // An emptied field counts as 0, and it must be caught here because std::stoi throws on an
    // empty string.
    value = t.empty() ? 0 : std::stoi(t);
    return true;
}

// Asks for the four edges on a copy of the working rectangle, marking each of the first three on
// the screen as it is entered. The result then goes through normalise_rect into both the record
// and the working copy, and the window is drawn anew.
void resize() {
    rt::Screen& s = rt::screen();
    rt::dbf::Table& t = *state().table;
    Rect& r = state().working.rect;

    set_colour(C_SET4);
    s.write_at(39, 1, " 1");
    s.write_at(39, 5, " 5");
    s.write_at(39, 10, "10");
    s.write_at(39, 15, "15");
    s.write_at(39, 20, "20");
    s.write_at(0, 12, "1   5    10   5    20   5    30   5    40   5    50   5    60   5    70   5    ");
    set_colour(C_STANDARD);

    s.cursor_on();
    s.set_standard(kPromptColour);
    s.clear_region(23, 1, 24, 78);
    s.write_at(2, 23, "  Enter values for the Upper and Lower Rows, then Left and Right Columns  ");
    set_colour(C_WARNINGS);
    s.write_at(3, 24, " Help Window Resizing ");
    s.set_standard(kPromptColour);
    s.write_at(s.cursor_col() + 2, 24, "(99 is full screen)");
    int col = s.cursor_col() + 5;

    Rect n = r;
    // The questions are nested so that Esc at one of them skips the rest and keeps the old values
    // for that edge and the later ones. The edges already answered still count and are stored
    // below.
    if (ask_number(col, "Upper row ", n.urow)) {
        if (n.urow == 99) {
            // 99 is taken before any range check, as a request for rows 0 to 24 and columns 0 to
            // 79; no further question follows.
            n = {0, 24, 0, 79};
        } else {
            write_clipped(0, n.urow, std::string(75, '\xF9'));
            if (ask_number(col, "Lower Row ", n.lrow)) {
                write_clipped(0, n.lrow, std::string(75, '\xF9'));
                if (ask_number(col, "Left Column ", n.lcol)) {
                    // The entries are still raw here and may be as large as 99, hence the clipped
                    // writing. A lower row above the upper one draws nothing.
                    for (int row = n.urow; row <= n.lrow; ++row) write_clipped(n.lcol, row, "\xB3");
                    ask_number(col, "Right Column ", n.rcol);
                }
            }
        }
    }
    set_colour(C_STANDARD);
    // Has to come before the record is written and the frame drawn, as the entries may contradict
    // each other. Rows 10 and 11 are too close, so the lower becomes 24; with 23 and 24 the lower
    // stays 24 and the upper becomes 0.
    normalise_rect(n);
    write_rect(t, n);
    // r refers to the rectangle in state(), so this is what makes the new size the current one for
    // the rest of the help window.
    r = n;

    s.clear_screen();
    s.framed_window(n.urow, n.lcol, n.lrow, n.rcol, rt::kDoubleLine, " ", s.standard(),
                    s.standard(), 0);
}

// Shows a legend of the colour slots beside a pick list, then asks for the border colour, the fill
// colour and the shadow. Each answer goes into the record at once, so leaving at the second step
// keeps the border colour already chosen.
void colours() {
    rt::Screen& s = rt::screen();
    rt::dbf::Table& t = *state().table;
    int shadow = static_cast<int>(t.get_int("shadow"));
    bool on = shadow > 0;
    // With a shadow the box is one row and one column larger; the lines near its foot are placed
    // from bottom and move with it.
    int bottom = on ? 17 : 16, right = on ? 72 : 71;

    s.push_screen();
    s.framed_window(2, 45, bottom, right, rt::kDoubleLine, " ", colour(C_BORDERS), colour(C_FILLS),
                    on ? shadow : 0);
    set_colour(C_BORDERS);
    s.write_at(5, 24, " ESCape returns.  Choose the colours with the arrow keys \x18\x19 ");

    set_colour(C_STANDARD);
    constexpr ColourSlot kLegend[] = {C_STANDARD, C_ENHANCED, C_BORDERS, C_FILLS, C_WARNINGS,
                                      C_OTHERS,   C_SET2,     C_SET3,    C_SET4};
    for (int i = 0; i < 9; ++i) {
        int row = 4 + i;
        s.write_at(61, row, colour_slot_names[kLegend[i]]);
        // Repaints the cells in the slot's own colour while keeping their characters, so it has to
        // follow the writing of the name.
        for (int c = 56; c < 71; ++c) s.put(c, row, {s.cell(c, row).ch, colour(kLegend[i])});
    }
    s.write_at(47, bottom - 3, on ? "Shadow is On" : "Shadow is Off");
    for (int c = 47; c < 61; ++c) s.put(c, bottom - 3, {s.cell(c, bottom - 3).ch, colour(C_FILLS)});

    struct Choice {
        const char* text;
        ColourSlot slot;
    };
    // The pick list is filled in this order and its result indexes this array, so text and slot
    // must stay in one entry. The order differs from kLegend's, which serves the display alone.
    constexpr Choice kChoices[] = {
        {" standard", C_STANDARD}, {" enhanced", C_ENHANCED}, {" border  ", C_BORDERS},
        {" fill    ", C_FILLS},    {" other   ", C_OTHERS},   {" warnings", C_WARNINGS},
        {" other 2 ", C_SET2},     {" other 3 ", C_SET3},     {" other 4 ", C_SET4},
    };
    PickList* list = pick_create();
    for (const Choice& c : kChoices) pick_add(list, c.text);

    bool escaped = false;
    const char* steps[] = {" First the BORDER ", " Second the FILL  "};
    const char* fields[] = {"bordercol", "fillcol"};
    for (int step = 0; step < 2 && !escaped; ++step) {
        std::string head = steps[step];
        // Centres the heading in 25 columns: 18 characters give a lead of (25 - 18) / 2 = 3.
        int lead = (25 - static_cast<int>(head.size())) / 2;
        set_colour(C_STANDARD);
        s.write_at(46, 3, "");
        s.write_width(std::string(lead, ' ') + head, 25);
        set_colour(C_FILLS);
        int choice = 1;
        pick_choose(list, 4, 46, 12, 56, choice, false, false);
        if (choice == 0) {
            escaped = true;
            break;
        }
        // pick_choose counts from 1 and the array from 0; the 0 for no choice has been dealt with
        // above, so the index cannot become -1.
        t.put_number(fields[step], colour(kChoices[choice - 1].slot));
    }
    set_colour(C_STANDARD);

    if (!escaped) {
        std::string answer = "N";
        s.write_at(47, bottom - 2, "Change the shadowing? ");
        for (int c = 47; c < 67; ++c) s.put(c, bottom - 2, {s.cell(c, bottom - 2).ch, colour(C_FILLS)});
        s.set_cursor(69, bottom - 2);
        s.cursor_on();
        rt::read_field(answer, 1, "!");
        if (same(answer, "Y")) {
            // Works as a switch: 0 becomes 6 and 6 becomes 0. The frame on show keeps its old
            // shadow, since on and bottom were set at the start.
            t.put_number("shadow", shadow < 2 ? 6 : 0);
            t.flush();
        }
    }
    s.pop();
    pick_free(list);
}

// Lets the user edit the title and stores it in both the record and the working copy. Esc does not
// skip the storing: it puts the offered text back, which then passes the same letter rule as a
// typed one.
void title() {
    rt::Screen& s = rt::screen();
    rt::dbf::Table& t = *state().table;
    Working& w = state().working;
    rt::Region under = s.save_region(1, 1, 10, 70);
    std::string offered = w.title;
    std::string record = trim(t.get("title"));
    // A working title of fewer than two characters gives way to the record's own, if that is not
    // blank.
    if (offered.size() < 2 && !record.empty()) offered = record;

    s.cursor_on();
    s.framed_window(2, 20, 5, 60, rt::kSingleLine, " ", colour(C_BORDERS), colour(C_FILLS), 0);
    set_colour(C_FILLS);
    s.write_at(24, 3, " Editing the help window title ");
    s.set_cursor(28, 4);
    std::string value = pad(offered, 25);
    if (rt::read_field(value, 25, "@S24") == rt::K_ESC) value = pad(offered, 25);
    set_colour(C_STANDARD);
    s.restore_region(under);

    std::string entered = trim(value);
    bool letter = !entered.empty() &&
                  ((entered[0] >= 'A' && entered[0] <= 'Z') || (entered[0] >= 'a' && entered[0] <= 'z'));
    // "Printing" is kept, while "2nd page" and an empty entry both become one blank; the trim
    // below turns that into an empty working title.
    if (!letter) entered.assign(1, ' ');  // a title that begins with no letter is stored blank
    t.put("title", entered);
    w.title = trim(entered);
}

void keys_page() {
    rt::Screen& s = rt::screen();
    rt::Region under = s.save_region(0, 38, 24, 79);
    s.framed_window(1, 40, 22, 78, rt::kDoubleLine, " ", colour(C_SET3), colour(C_SET3), 0);
    set_colour(C_SET3);
    s.write_at(50, 2, " Editor command keys ");
    struct Row {
        const char* key;
        const char* meaning;
    };
    constexpr Row kRows[] = {
        {"->", "Goto the right"},     {"<-", "Goto the left"},
        {"Ctrl ->", "Word right"},    {"Ctrl <-", "Word left"},
        {"Ctrl PgUp", "Top left"},    {"Ctrl PgDn", "Bottom right"},
        {"Ctrl-KF", "Find a word"},   {"Ctrl-KL", "Search again"},
        {"Ctrl-T", "Delete word"},    {"Ctrl-Y", "Delete a line"},
        {"Ctrl-N", "Insert a line"},  {"Ctrl-KR", "Read in a file"},
        {"Ctrl-KW", "Write out a file"}, {"Ctrl-W", "Save & exit"},
        {"End", "End of line"},       {"Home", "Start of line"},
        {"Escape", "Abort"},
    };
    // The 17 entries take rows 4 to 20. The frame's bottom line is row 22, so there is room for
    // one more.
    int row = 4;
    for (const Row& r : kRows) {
        s.write_at(46, row, r.key);
        s.write_at(58, row, r.meaning);
        ++row;
    }
    s.write_at(48, 22, "Press any key to continue. ");
    rt::read_key();
    s.restore_region(under);
    set_colour(C_STANDARD);
}

void low_edit() {
    rt::Screen& s = rt::screen();
    rt::dbf::Table& t = *state().table;
    s.push_screen();
    s.cursor_on();
    // The editor starts at the first record of the table, not at the entry whose help is on show.
    t.go_top();
    rt::edit_records(t);
    s.pop();
}

}  // namespace

// Draws the menu, runs the chosen tool and comes round again until "Exit", "Add/edit" or Esc.
// result stays 1 unless "Add/edit" is chosen, which is how the caller learns that it should go on
// to editing the text.
int editor_menu() {
    rt::Screen& s = rt::screen();
    bool mono = monochrome();
    // The seven items fill rows 2 to 8, so 9 is the smallest bottom line that holds them.
    int bottom = mono ? 9 : 10;
    int shadow = mono ? 0 : 6;
    s.push_screen();
    int result = 1;
    // The menu lives for one F2: its bar starts on "Exit" and then stays on the tool last used.
    state().menu_choice = 1;
    for (;;) {
        // Larger than the box, to take in its shadow. It is put back before a tool runs, so that
        // the tools draw over the help window and not over the menu.
        rt::Region under = s.save_region(1, 2, 12, 15);
        s.framed_window(1, 2, bottom, 13, rt::kDoubleLine, " ", colour(C_SET3), colour(C_FILLS), shadow);
        // The prompts are added anew on each round, so the old ones must go first or
        // menu_prompt_count would grow.
        rt::menu_clear();
        for (int i = 0; i < kItemCount; ++i) rt::menu_prompt_at(3, 2 + i, kItems[i]);
        int item = letter_menu_from(state().menu_choice);
        rt::menu_clear();
        s.restore_region(under);

        int key = rt::last_key();
        // A letter key is looked up again and overrides item; Enter and Esc are not in kHotKeys
        // and leave it as letter_menu_from gave it. The range test keeps the cast to char from
        // changing the code.
        if (key > 0 && key < 128) {
            size_t p = kHotKeys.find(static_cast<char>(key));
            if (p != std::string_view::npos) item = static_cast<int>(p + 2) / 2;
        }
        if (item == 2) {
            result = 0;
            break;
        }
        // Takes in both "Exit" (1) and Esc (0).
        if (item <= 1 || item > kItemCount) break;
        switch (item) {
            case 3: resize(); break;
            case 4: colours(); break;
            case 5: title(); break;
            case 6: keys_page(); break;
            case 7: low_edit(); break;
            default: break;
        }
        // The last key may have been read inside the tool, so an Esc that ended the tool closes
        // the menu too.
        if (rt::last_key() == rt::K_ESC) break;
    }
    s.pop();
    // The tools mostly just put values into the record; this flush, passed on each way out of the
    // loop, writes them to disk.
    state().table->flush();
    return result;
}

}  // namespace kx::help
