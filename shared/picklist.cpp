/*
 * Holds numbered text items and moves a bar over them in a screen window. A caller creates a list,
 * adds items, runs the chooser as often as needed and then frees the list. The selected item lives
 * in the caller's variable and the top visible item in pick_first_shown; with keep_position a
 * later call goes on from both, so creating a list in between resets the scroll position.
 */
#include "shared/picklist.h"

#include <algorithm>

#include "runtime/keys/keys.h"
#include "runtime/screen/screen.h"
#include "shared/strings.h"

namespace kx {

int pick_first_shown = 1;

PickList* pick_create() {
    pick_first_shown = 1;
    return new PickList;
}

void pick_add(PickList* list, const std::string& text) {
    if (list) list->items.push_back(cut255(text));
}

std::string pick_item(const PickList* list, int n) {
    if (!list || n < 1 || n > pick_count(list)) return "";
    return list->items[static_cast<size_t>(n - 1)];
}

// A null list counts as empty, which also lets pick_item and pick_choose take one.
int pick_count(const PickList* list) {
    return list ? static_cast<int>(list->items.size()) : 0;
}

void pick_free(PickList* list) { delete list; }

namespace {

bool is_move(int key) {
    return key == rt::K_DOWN || key == rt::K_UP || key == rt::K_PGDN || key == rt::K_PGUP ||
           key == rt::K_HOME || key == rt::K_END;
}

// An empty list has no item to stand on: the window stays blank and every ending gives 0.
int choose_empty(int top, int left, int bottom, int right, int& choice, bool show_only,
                 bool keep_position) {
    rt::screen().clear_region(top, left, bottom, right);
    choice = 0;
    if (show_only) return 0;
    for (;;) {
        int key = rt::read_key();
        if (key == rt::K_ESC || key == rt::K_ENTER) return 0;
        // As in the main loop, keep_position lets a key that moves nothing end the choosing;
        // without it only Esc and Enter do.
        if (keep_position && !is_move(key)) return 0;
    }
}

}  // namespace

int pick_choose(PickList* list, int top, int left, int bottom, int right, int& choice,
                bool show_only, bool keep_position) {
    rt::Screen& s = rt::screen();
    const int count = pick_count(list);
    const int width = right - left + 1;
    int& first = pick_first_shown;

    if (!keep_position) {
        choice = 1;
        first = 1;
    } else {
        // A choice outside the list (also 0 after an Esc) starts again from the top.
        if (choice > count || choice < 1) choice = 1;
        if (choice == 1) first = 1;
    }
    if (count == 0) return choose_empty(top, left, bottom, right, choice, show_only,
                                        keep_position);
    // One less than the number of rows: a window from row 5 to row 14 gives span 9 and shows ten
    // items.
    int span = bottom - top;
    if (count < span) span = count;
    if (span < 0) span = 0;
    // The kept top item may not suit the choice: with span 9, first 1 and choice 25 the bar would
    // fall below the window, so item 25 becomes the top row.
    if (choice - first > span) first = choice;
    // A first shown item below the choice would put the bar above the window.
    if (first > choice) first = choice;
    if (first < 1) first = 1;

    // Cells are put directly: an item read from a file may hold control characters, which a
    // write would act on (a CR would send the rest of the item over the row's start).
    auto write_item = [&](int n) {
        const std::string text = pick_item(list, n);
        const int row = top + n - first;
        for (int i = 0; i < width; ++i)
            s.put(left + i, row,
                  rt::Cell{static_cast<uint8_t>(i < static_cast<int>(text.size()) ? text[i] : ' '),
                           s.standard()});
        s.set_cursor(std::min(left + width, rt::kCols - 1), row);
    };
    // write_item paints in the standard colour, so the swap before it makes the bar and the second
    // swap restores the colours.
    auto highlight = [&] {
        s.swap_colours();
        write_item(choice);
        s.swap_colours();
    };

    bool redraw = true;
    for (;;) {
        if (redraw) {
            s.clear_region(top, left, bottom, right);
            for (int i = 0; i <= span; ++i) {
                if (first + i > count) break;
                write_item(first + i);
            }
            redraw = false;
        }
        highlight();
        if (show_only) break;

        int key = rt::read_key();
        if (key == rt::K_ESC) {
            choice = 0;
            break;
        }
        if (key == rt::K_ENTER) break;
        // Takes the bar off the old item before moving. Esc and Enter leave the loop earlier, so
        // the bar stays visible after them.
        write_item(choice);
        switch (key) {
        case rt::K_DOWN:
            if (choice < count) {
                ++choice;
                // Only the scrolled-in row is missing now, and highlight() writes it on the next
                // pass, so no full redraw is needed.
                if (choice - first > span) {
                    s.scroll_up(top, left, top + span, right);
                    ++first;
                }
            }
            break;
        case rt::K_UP:
            if (choice > 1) {
                --choice;
                if (choice < first) {
                    s.scroll_down(top, left, top + span, right);
                    --first;
                }
            }
            break;
        // With 30 items and span 9, first 21 and choice 25 become 31 and 35, then are pulled back
        // to 21 and 30, so the last page stays full.
        case rt::K_PGDN:
            first += span + 1;
            choice += span + 1;
            if (choice > count) choice = count;
            if (first + span > count) first = std::max(1, count - span);
            redraw = true;
            break;
        // Both stop at 1 separately: first 4 and choice 6 with span 9 both become 1.
        case rt::K_PGUP:
            first = std::max(1, first - (span + 1));
            choice = std::max(1, choice - (span + 1));
            redraw = true;
            break;
        case rt::K_HOME:
            choice = first = 1;
            redraw = true;
            break;
        case rt::K_END:
            choice = count;
            first = std::max(1, count - span);
            redraw = true;
            break;
        default:
            // The caller gets the unhandled key through the last key and can call again to go on
            // from the same item. Without keep_position the key is ignored and the bar is drawn
            // again.
            if (keep_position) {
                rt::set_last_key(key);
                return choice;
            }
            break;
        }
    }
    return choice;
}

}  // namespace kx
