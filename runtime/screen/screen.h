// The 25 x 80 text screen: CP437 characters with attribute bytes, the cursor, the two
// current colours, saved regions and the screen stack. Pure data; the console shows it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

using Grid = std::array<Cell, kRows * kCols>;

// A copy of a rectangle of cells (inclusive bounds), as save region hands it out.
struct Region {
    int top = 0, left = 0, bottom = -1, right = -1;
    std::vector<Cell> cells;
};

class Screen {
public:
    Screen();
    void reset();  // blank screen in 0x07, cursor 0,0 shown, colours 0x07/0x70, empty stack

    // Cells. Positions are column, row; out-of-range reads give a blank cell.
    Cell cell(int col, int row) const;
    void put(int col, int row, Cell c);  // ignored outside the screen
    const Grid& grid() const { return grid_; }
    Grid& grid() { return grid_; }
    std::string text(int col, int row, int len) const;  // CP437 bytes
    std::string row_text(int row) const;                 // all 80 characters
    uint8_t attr(int col, int row) const;

    // Current colours: every write uses the standard one; bars use the enhanced one.
    void set_standard(uint8_t a) { standard_ = a; }
    uint8_t standard() const { return standard_; }
    void set_enhanced(uint8_t a) { enhanced_ = a; }
    uint8_t enhanced() const { return enhanced_; }
    void swap_colours() { std::swap(standard_, enhanced_); }

    // Cursor.
    void set_cursor(int col, int row);
    int cursor_col() const { return ccol_; }
    int cursor_row() const { return crow_; }
    void cursor_on() { cursor_visible_ = true; }
    void cursor_off() { cursor_visible_ = false; }
    bool cursor_visible() const { return cursor_visible_; }

    // Writes at the cursor in the standard colour. The cursor advances; past column 79 it
    // wraps to the next row, and past row 24 the screen scrolls up. Character 7 rings the bell
    // instead of being shown; CR and LF move the cursor as on a teletype.
    void write(std::string_view text);
    void write_width(std::string_view text, int width);  // padded with blanks or cut
    void write_at(int col, int row, std::string_view text) { set_cursor(col, row); write(text); }
    void newline();  // carriage return and line feed, scrolling on the last row
    void bell() { ++bells_; }
    int take_bells() { int b = bells_; total_bells_ += b; bells_ = 0; return b; }  // the console rings them
    int bells_rung() const { return total_bells_ + bells_; }     // for tests

    void clear_screen();                                       // standard colour, cursor to 0,0
    void clear_region(int top, int left, int bottom, int right);  // standard colour
    // Scroll a rectangle by n lines; the freed lines are blank in the standard colour.
    void scroll_up(int top, int left, int bottom, int right, int n = 1);
    void scroll_down(int top, int left, int bottom, int right, int n = 1);

    Region save_region(int top, int left, int bottom, int right) const;
    void restore_region(const Region& r);

    // Screen stack: push copies cells (the screen is unchanged); pop puts the last one back.
    void push_region(int top, int left, int bottom, int right);
    void push_screen() { push_region(0, 0, kRows - 1, kCols - 1); }
    void pop();
    size_t stack_depth() const { return stack_.size(); }

    // Framed window: the border's 8 characters are top-left, top, top-right, right,
    // bottom-right, bottom, bottom-left, left. shadow is a set of sides (1 top, 2 right,
    // 4 bottom, 8 left): a shadow cell keeps its character and only the low three bits of its
    // attribute. One cell wide on each side asked for, outside the box.
    void framed_window(int top, int left, int bottom, int right, std::string_view border,
                       std::string_view fill, uint8_t border_attr, uint8_t fill_attr, int shadow);

private:
    Grid grid_{};
    uint8_t standard_ = 0x07, enhanced_ = 0x70;
    int ccol_ = 0, crow_ = 0;
    bool cursor_visible_ = true;
    bool wrap_pending_ = false;  // a write reached column 79: the next character wraps first
    int bells_ = 0, total_bells_ = 0;
    std::vector<Region> stack_;
};

// The program's one screen.
Screen& screen();

// Border strings.
inline constexpr std::string_view kSingleLine = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
inline constexpr std::string_view kDoubleLine = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";

}  // namespace rt
