/*
 * Keeps a text screen as one flat array of cells and changes it by teletype-style writes,
 * scrolling, saving and restoring rectangles, and drawing framed boxes. Text goes through write(),
 * which works from the cursor, the pending-wrap flag and the standard colour; blanks left by
 * clearing and scrolling take that colour too. Rectangle bounds are inclusive: clip() trims them
 * before scrolling, clearing and saving index the array, while restoring and box drawing test
 * cells one by one.
 */
#include "runtime/screen/screen.h"

#include <algorithm>

namespace rt {

namespace {

bool on_screen(int col, int row) { return col >= 0 && col < kCols && row >= 0 && row < kRows; }

// Row-major and unchecked: the column and row must already be on the screen, or the result may
// name a cell of another row.
int idx(int col, int row) { return row * kCols + col; }

// Clamps a rectangle to the screen; false when nothing of it is left.
bool clip(int& top, int& left, int& bottom, int& right) {
    // Rows -3 to 30 become 0 to 24. Columns 85 to 90 become 85 to 79, an inverted range, hence
    // false.
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, kRows - 1);
    right = std::min(right, kCols - 1);
    return top <= bottom && left <= right;
}

}  // namespace

Screen::Screen() { reset(); }

void Screen::reset() {
    standard_ = 0x07;
    enhanced_ = 0x70;
    grid_.fill(Cell{' ', 0x07});
    ccol_ = crow_ = 0;
    wrap_pending_ = false;
    cursor_visible_ = true;
    bells_ = total_bells_ = 0;
    stack_.clear();
}

Cell Screen::cell(int col, int row) const {
    if (!on_screen(col, row)) return Cell{};
    return grid_[idx(col, row)];
}

void Screen::put(int col, int row, Cell c) {
    if (on_screen(col, row)) grid_[idx(col, row)] = c;
}

// Does not run on into the next row: 4 characters from column 78 give two cells and two blanks.
std::string Screen::text(int col, int row, int len) const {
    std::string out;
    for (int i = 0; i < len; ++i) out += static_cast<char>(cell(col + i, row).ch);
    return out;
}

std::string Screen::row_text(int row) const { return text(0, row, kCols); }

uint8_t Screen::attr(int col, int row) const { return cell(col, row).attr; }

void Screen::set_cursor(int col, int row) {
    ccol_ = std::clamp(col, 0, kCols - 1);
    crow_ = std::clamp(row, 0, kRows - 1);
    // A wrap left over from an earlier write would send the next character to the following row
    // instead of this position.
    wrap_pending_ = false;
}

void Screen::write(std::string_view text) {
    for (unsigned char ch : text) {
        if (ch == 7) {
            bell();
        } else if (ch == '\r') {
            ccol_ = 0;
            // Dropping the wrap here makes 80 characters followed by CR LF move down one row, not
            // two.
            wrap_pending_ = false;
        } else if (ch == '\n') {
            wrap_pending_ = false;
            if (crow_ == kRows - 1)
                scroll_up(0, 0, kRows - 1, kCols - 1);
            else
                ++crow_;
        } else {
            // The wrap waits for the next character, so filling the last cell of row 24
            // does not scroll the screen away.
            if (wrap_pending_) newline();
            // The cursor is on a free cell here: newline() has cleared any pending wrap and set
            // column 0. Its nested write() gets just CR and LF, so it cannot recurse further.
            grid_[idx(ccol_, crow_)] = Cell{ch, standard_};
            if (ccol_ == kCols - 1)
                wrap_pending_ = true;
            else
                ++ccol_;
        }
    }
}

void Screen::write_width(std::string_view text, int width) {
    if (width <= 0) return;
    // The width counts bytes, so a bell, CR or LF in the text uses up a place without filling a
    // cell.
    std::string s(text.substr(0, static_cast<size_t>(width)));
    s.resize(static_cast<size_t>(width), ' ');
    write(s);
}

void Screen::newline() { write("\r\n"); }

void Screen::clear_screen() {
    grid_.fill(Cell{' ', standard_});
    ccol_ = crow_ = 0;
    wrap_pending_ = false;
}

void Screen::clear_region(int top, int left, int bottom, int right) {
    if (!clip(top, left, bottom, right)) return;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) grid_[idx(c, r)] = Cell{' ', standard_};
}

void Screen::scroll_up(int top, int left, int bottom, int right, int n) {
    if (n <= 0 || !clip(top, left, bottom, right)) return;
    // Rows 5 to 10 are six lines, so n = 6 exceeds 10 - 5 and leaves nothing to move.
    if (n > bottom - top) {
        clear_region(top, left, bottom, right);
        return;
    }
    // Going downwards reads each source row before it is overwritten. With rows 5 to 10 and n = 2,
    // rows 7 to 10 move to 5 to 8, then 9 and 10 are blanked.
    for (int r = top; r <= bottom - n; ++r)
        std::copy_n(&grid_[idx(left, r + n)], right - left + 1, &grid_[idx(left, r)]);
    clear_region(bottom - n + 1, left, bottom, right);
}

void Screen::scroll_down(int top, int left, int bottom, int right, int n) {
    if (n <= 0 || !clip(top, left, bottom, right)) return;
    if (n > bottom - top) {
        clear_region(top, left, bottom, right);
        return;
    }
    // Copies from the bottom up, since the destination lies below the source and the other order
    // would overwrite rows still to be moved.
    for (int r = bottom; r >= top + n; --r)
        std::copy_n(&grid_[idx(left, r - n)], right - left + 1, &grid_[idx(left, r)]);
    clear_region(top, left, top + n - 1, right);
}

Region Screen::save_region(int top, int left, int bottom, int right) const {
    Region reg;
    if (!clip(top, left, bottom, right)) return reg;  // empty: restores nothing
    reg.top = top;
    reg.left = left;
    reg.bottom = bottom;
    reg.right = right;
    reg.cells.reserve(static_cast<size_t>((bottom - top + 1) * (right - left + 1)));
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) reg.cells.push_back(grid_[idx(c, r)]);
    return reg;
}

void Screen::restore_region(const Region& reg) {
    int top = reg.top, left = reg.left, bottom = reg.bottom, right = reg.right;
    if (bottom < top || right < left) return;
    const int width = right - left + 1;
    // A region that does not match its own bounds (built by hand) is not trusted.
    if (reg.cells.size() != static_cast<size_t>((bottom - top + 1) * width)) return;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            put(c, r, reg.cells[static_cast<size_t>((r - top) * width + (c - left))]);
}

// A rectangle wholly off the screen still pushes an empty region, so pushes and pops stay paired.
void Screen::push_region(int top, int left, int bottom, int right) {
    stack_.push_back(save_region(top, left, bottom, right));
}

// Puts back cells but not the cursor or the current colours.
void Screen::pop() {
    if (stack_.empty()) return;
    restore_region(stack_.back());
    stack_.pop_back();
}

void Screen::framed_window(int top, int left, int bottom, int right, std::string_view border,
                           std::string_view fill, uint8_t border_attr, uint8_t fill_attr,
                           int shadow) {
    if (bottom < top || right < left) return;
    auto b = [&](int i) -> uint8_t {
        // A border string shorter than 8 characters gives blanks for the missing pieces.
        return i < static_cast<int>(border.size()) ? static_cast<uint8_t>(border[i]) : ' ';
    };
    auto frame = [&](int c, int r, int i) { put(c, r, Cell{b(i), border_attr}); };

    // Shadow first, outside the box, so it darkens what lies under it before the box is drawn.
    auto darken = [&](int c, int r) {
        // Clears the background and the bright bit: 0x1E becomes 0x06.
        if (on_screen(c, r)) grid_[idx(c, r)].attr &= 0x07;
    };
    const bool st = shadow & 1, sr = shadow & 2, sb = shadow & 4, sl = shadow & 8;
    if (st) for (int c = left; c <= right; ++c) darken(c, top - 1);
    if (sb) for (int c = left; c <= right; ++c) darken(c, bottom + 1);
    if (sl) for (int r = top; r <= bottom; ++r) darken(left - 1, r);
    if (sr) for (int r = top; r <= bottom; ++r) darken(right + 1, r);
    // A corner cell is darkened just when both sides meeting there have a shadow.
    if (st && sl) darken(left - 1, top - 1);
    if (st && sr) darken(right + 1, top - 1);
    if (sb && sl) darken(left - 1, bottom + 1);
    if (sb && sr) darken(right + 1, bottom + 1);

    for (int c = left + 1; c < right; ++c) {
        frame(c, top, 1);
        frame(c, bottom, 5);
    }
    for (int r = top + 1; r < bottom; ++r) {
        frame(left, r, 7);
        frame(right, r, 3);
    }
    frame(left, top, 0);
    frame(right, top, 2);
    frame(right, bottom, 4);
    frame(left, bottom, 6);

    // The fill string repeats across each inside row; an empty one leaves the inside alone.
    if (!fill.empty()) {
        // The pattern restarts at the left of each row: "AB" across five columns gives ABABA on
        // every inside row.
        for (int r = top + 1; r < bottom; ++r)
            for (int c = left + 1, i = 0; c < right; ++c, ++i)
                put(c, r, Cell{static_cast<uint8_t>(fill[static_cast<size_t>(i) % fill.size()]),
                               fill_attr});
    }
}

Screen& screen() {
    static Screen s;
    return s;
}

}  // namespace rt
