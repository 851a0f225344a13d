#include <gtest/gtest.h>

#include "runtime/screen/screen.h"

namespace {

using rt::Cell;
using rt::Screen;

TEST(Screen, WritesWrapAtColumn79AndScrollOnlyWhenMoreFollows) {
    Screen s;
    s.set_standard(0x1F);
    s.write_at(78, 0, "abc");
    EXPECT_EQ(s.text(78, 0, 2), "ab");
    EXPECT_EQ(s.text(0, 1, 1), "c");
    EXPECT_EQ(s.attr(0, 1), 0x1F);
    EXPECT_EQ(s.cursor_col(), 1);
    EXPECT_EQ(s.cursor_row(), 1);

    // Filling the bottom-right cell leaves the screen where it is...
    s.write_at(0, 0, "top");
    s.write_at(0, 24, std::string(80, 'x'));
    EXPECT_EQ(s.text(0, 0, 3), "top");
    EXPECT_EQ(s.row_text(24), std::string(80, 'x'));
    // ...the next character scrolls it up by one line.
    s.write("y");
    EXPECT_EQ(s.text(0, 0, 3), "c  ");
    EXPECT_EQ(s.row_text(23), std::string(80, 'x'));
    EXPECT_EQ(s.row_text(24), "y" + std::string(79, ' '));
}

TEST(Screen, ControlCharactersActAsOnATeletype) {
    Screen s;
    s.set_standard(0x31);
    s.write_at(5, 3, "ab\rc\n\x07" "d");
    EXPECT_EQ(s.text(0, 3, 7), "c    ab");
    EXPECT_EQ(s.text(1, 4, 1), "d");  // LF keeps the column
    EXPECT_EQ(s.bells_rung(), 1);
    EXPECT_EQ(s.text(0, 4, 1), " ");  // the bell shows nothing

    // A new line on the last row scrolls, the freed row in the standard colour.
    s.write_at(0, 24, "last");
    s.newline();
    EXPECT_EQ(s.text(0, 23, 4), "last");
    EXPECT_EQ(s.cursor_col(), 0);
    EXPECT_EQ(s.cursor_row(), 24);
    EXPECT_EQ(s.attr(10, 24), 0x31);

    // A full row then a new line gives no empty line between them.
    s.write_at(0, 10, std::string(80, '-'));
    s.newline();
    EXPECT_EQ(s.cursor_row(), 11);
}

TEST(Screen, WidthWritesPadOrCut) {
    struct Case { const char* text; int width; const char* shown; };
    const Case cases[] = {
        {"abc", 5, "abc  |"}, {"abcdef", 3, "abc|||"}, {"", 2, "  ||||"}, {"abc", 0, "||||||"},
    };
    for (const Case& c : cases) {
        Screen s;
        s.write_at(0, 0, "||||||");
        s.write_at(0, 0, "");
        s.write_width(c.text, c.width);
        EXPECT_EQ(s.text(0, 0, 6), c.shown) << c.text << " / " << c.width;
        EXPECT_EQ(s.cursor_col(), c.width);
    }
}

// Fills the screen with a pattern that tells every cell apart.
void pattern(Screen& s) {
    for (int r = 0; r < rt::kRows; ++r)
        for (int c = 0; c < rt::kCols; ++c)
            s.put(c, r, Cell{static_cast<uint8_t>('A' + (r + c) % 26), static_cast<uint8_t>(r)});
}

TEST(Screen, ScrollMovesOnlyTheRectangle) {
    Screen s;
    pattern(s);
    Screen before = s;
    s.set_standard(0x4F);
    s.scroll_up(5, 10, 9, 19, 2);
    for (int r = 0; r < rt::kRows; ++r)
        for (int c = 0; c < rt::kCols; ++c) {
            bool inside = r >= 5 && r <= 9 && c >= 10 && c <= 19;
            if (!inside) {
                ASSERT_EQ(s.cell(c, r), before.cell(c, r)) << c << "," << r;
            } else if (r <= 7) {
                ASSERT_EQ(s.cell(c, r), before.cell(c, r + 2)) << c << "," << r;
            } else {
                ASSERT_EQ(s.cell(c, r), (Cell{' ', 0x4F})) << c << "," << r;
            }
        }

    s = before;
    s.scroll_down(5, 10, 9, 19, 1);
    EXPECT_EQ(s.cell(10, 5), (Cell{' ', 0x07}));
    EXPECT_EQ(s.cell(10, 9), before.cell(10, 8));
    EXPECT_EQ(s.cell(20, 9), before.cell(20, 9));

    // More lines than the rectangle has clears it; bounds past the screen are cut.
    s = before;
    s.scroll_up(20, 70, 30, 90, 50);
    EXPECT_EQ(s.cell(79, 24), (Cell{' ', 0x07}));
    EXPECT_EQ(s.cell(69, 24), before.cell(69, 24));
}

TEST(Screen, RegionsAndStackPutBackExactlyWhatWasThere) {
    Screen s;
    pattern(s);
    Screen before = s;
    rt::Region outer = s.save_region(8, 0, 16, 79);
    s.push_region(2, 3, 4, 5);
    s.push_screen();
    EXPECT_EQ(s.stack_depth(), 2u);
    EXPECT_EQ(s.grid(), before.grid());  // a push does not change the screen

    s.clear_screen();
    s.pop();  // the whole screen
    EXPECT_EQ(s.grid(), before.grid());
    s.clear_region(0, 0, 24, 79);
    s.pop();  // only the small region
    EXPECT_EQ(s.cell(3, 2), before.cell(3, 2));
    EXPECT_EQ(s.cell(6, 2), (Cell{' ', 0x07}));
    EXPECT_EQ(s.stack_depth(), 0u);
    s.pop();  // nothing left: no effect
    s.restore_region(outer);
    EXPECT_EQ(s.cell(40, 12), before.cell(40, 12));
    EXPECT_EQ(s.cell(40, 7), (Cell{' ', 0x07}));

    // A region whose cells do not fit its bounds is not written anywhere.
    rt::Region bad{0, 0, 24, 79, std::vector<Cell>(3, Cell{'Z', 0x07})};
    s.restore_region(bad);
    EXPECT_EQ(s.cell(0, 0).ch, ' ');
}

TEST(Screen, FramedWindowDrawsBorderFillAndShadow) {
    Screen s;
    for (int r = 0; r < rt::kRows; ++r) s.write_at(0, r, std::string(80, '.'));
    for (auto& c : s.grid()) c.attr = 0x1F;
    s.framed_window(10, 34, 15, 45, rt::kSingleLine, " ", 0x4F, 0x4E, 6);

    auto row = [](char l, char mid, char r) {
        std::string t(1, l);
        t.append(10, mid);
        t += r;
        return t;
    };
    EXPECT_EQ(s.text(34, 10, 12), row('\xDA', '\xC4', '\xBF'));
    EXPECT_EQ(s.text(34, 12, 12), row('\xB3', ' ', '\xB3'));
    EXPECT_EQ(s.text(34, 15, 12), row('\xC0', '\xC4', '\xD9'));
    EXPECT_EQ(s.attr(34, 10), 0x4F);
    EXPECT_EQ(s.attr(40, 12), 0x4E);

    // Right and bottom: one cell wide, outside the box, character kept, attribute & 7.
    for (int r = 10; r <= 16; ++r) EXPECT_EQ(s.cell(46, r), (Cell{'.', 0x07})) << r;
    for (int c = 34; c <= 46; ++c) EXPECT_EQ(s.cell(c, 16), (Cell{'.', 0x07})) << c;
    EXPECT_EQ(s.attr(47, 12), 0x1F);
    EXPECT_EQ(s.attr(40, 17), 0x1F);
    EXPECT_EQ(s.attr(33, 12), 0x1F);
    EXPECT_EQ(s.attr(40, 9), 0x1F);
}

TEST(Screen, ShadowSidesEachDarkenTheirOwnStrip) {
    struct Case { int sides; int col, row; bool dark; };
    // Box from row 5, column 10 to row 8, column 20.
    const Case cases[] = {
        {1, 15, 4, true},   {1, 15, 9, false}, {2, 21, 6, true},  {2, 9, 6, false},
        {4, 15, 9, true},   {4, 15, 4, false}, {8, 9, 6, true},   {8, 21, 6, false},
        {0, 21, 9, false},  {3, 21, 4, true},  {12, 9, 9, true},  {6, 9, 9, false},
    };
    for (const Case& c : cases) {
        Screen s;
        for (auto& cell : s.grid()) cell = Cell{'x', 0x5E};
        s.framed_window(5, 10, 8, 20, rt::kDoubleLine, " ", 0x1F, 0x1F, c.sides);
        EXPECT_EQ(s.attr(c.col, c.row), c.dark ? 0x06 : 0x5E)
            << "sides " << c.sides << " at " << c.col << "," << c.row;
        EXPECT_EQ(s.cell(c.col, c.row).ch, 'x');
    }
    // At the screen's edge the shadow falls off it without harm.
    Screen s;
    for (auto& cell : s.grid()) cell = Cell{'x', 0x5E};
    s.framed_window(20, 70, 24, 79, rt::kSingleLine, " ", 0x1F, 0x1F, 15);
    EXPECT_EQ(s.cell(79, 24).ch, 0xD9);
    EXPECT_EQ(s.attr(69, 19), 0x06);
}

}  // namespace
