/*
 * Shows a warning over the current screen, puts the covered cells back afterwards, and runs a menu
 * whose items can also be picked by first letter. The length of the trimmed text decides between a
 * centred single row and a full-width box of wrapped rows. The menu loops round rt::run_menu, acts
 * on the key that ended each pass, and leaves its final position in letter_start for the next call
 * without a starting item.
 */
#include "shared/msgbox.h"

#include <vector>

#include "runtime/keys/keys.h"
#include "runtime/screen/screen.h"
#include "shared/colours.h"
#include "shared/strings.h"

namespace kx {

namespace {

// Breaks a long text into lines of at most kMessageBoxWidth, at the last blank when there
// is one; what does not fit in kMessageBoxLines is cut.
std::vector<std::string> box_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string rest = text;
    while (!rest.empty() && static_cast<int>(lines.size()) < kMessageBoxLines) {
        if (static_cast<int>(rest.size()) <= kMessageBoxWidth) {
            lines.push_back(rest);
            break;
        }
        // The search includes index 74, so a word ending exactly at the width stays whole: the
        // blank after it is the cut. A cut at 0 would give an empty line, so it falls back to a
        // hard cut at 74.
        size_t cut = rest.rfind(' ', kMessageBoxWidth);
        if (cut == std::string::npos || cut == 0) cut = kMessageBoxWidth;
        lines.push_back(rtrim(rest.substr(0, cut)));
        size_t next = rest.find_first_not_of(' ', cut);
        rest = next == std::string::npos ? "" : rest.substr(next);
    }
    return lines;
}

char ascii_upper(int c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

int letter_start = 1;  // where the letter menu without a starting item begins

}  // namespace

void message_box(const std::string& raw) {
    rt::Screen& s = rt::screen();
    if (colour_table[C_WARNINGS] < 0 || colour_table[C_WARNINGS] > 127) colour_table[C_WARNINGS] = 0x4F;
    s.cursor_off();
    const std::string text = trim(raw);
    const int n = static_cast<int>(text.size());
    if (n <= 5) {
        s.bell();
        s.bell();
        return;
    }
    const int keep_col = s.cursor_col(), keep_row = s.cursor_row();
    rt::Region outer = s.save_region(8, 0, 16, rt::kCols - 1);
    s.bell();
    // Up to 74 characters the box is centred on the text; a longer text gets the whole width
    // (the centring rule would put the box's left edge off the screen).
    const bool one_line = n <= kMessageBoxWidth;
    // For 74 characters this gives columns 0 to 79, with the text starting at column 2.
    const int left = one_line ? 37 - n / 2 : 0;
    const int right = one_line ? left + n + 5 : rt::kCols - 1;
    rt::Region inner = s.save_region(10, left, 16, right);
    s.framed_window(10, left, 15, right, rt::kSingleLine, " ", colour(C_WARNINGS),
                    colour(C_WARNINGS), monochrome() ? 0 : 6);
    if (one_line) {
        s.write_at(39 - n / 2, 12, text);
    } else {
        std::vector<std::string> lines = box_lines(text);
        for (size_t i = 0; i < lines.size(); ++i)
            s.write_at(2, 12 + static_cast<int>(i), lines[i]);
    }
    rt::wait_key(120);
    // Reverse order of saving: outer was taken before the box was drawn and covers all of inner's
    // rows, so it goes back last.
    s.restore_region(inner);
    s.restore_region(outer);
    s.set_cursor(keep_col, keep_row);
}

int letter_menu(int& choice, const rt::ItemMessage& message, bool keep_prompts) {
    const int n = rt::menu_prompt_count();
    int result = 0;
    for (;;) {
        rt::run_menu(choice, message);
        const int key = rt::last_key();
        if (n == 0) break;
        if (key == rt::K_ENTER) { result = choice; break; }
        if (key == rt::K_ESC) break;
        if (key == rt::K_PGUP || key == rt::K_PGDN) continue;
        if (key == rt::K_HOME) { choice = 1; continue; }
        if (key == rt::K_END) { choice = n; continue; }
        // Keys outside 1 to 254 are no characters; narrowing them to char could make them match a
        // prompt by accident.
        if (key > 254 || key < 1) continue;
        const char want = ascii_upper(key);
        // The first match wins, so of two prompts starting with the same letter the later one
        // needs the bar.
        int found = 0;
        for (int i = 1; i <= n && !found; ++i) {
            std::string t = rt::menu_prompt_text(i);
            size_t at = t.find_first_not_of(' ');
            if (at != std::string::npos && ascii_upper(static_cast<unsigned char>(t[at])) == want)
                found = i;
        }
        if (found) {
            choice = result = found;
            rt::menu_draw(choice);
            break;
        }
    }
    // After Esc the result is 0 but choice keeps the bar's item, which is what letter_start
    // remembers.
    if (n > 0 && (choice < 1 || choice > n)) choice = 1;
    letter_start = choice;
    if (!keep_prompts) rt::menu_clear();
    return result;
}

int letter_menu(const rt::ItemMessage& message, bool keep_prompts) {
    int choice = letter_start;
    return letter_menu(choice, message, keep_prompts);
}

}  // namespace kx
