/*
 * Runs kx::message_box on scripted keys and looks in two places: the snapshots hold the box as it
 * stood while waiting for a key, and the live screen shows what is left after the call. The checks
 * cover place and colours, texts too short for a box, the wait that runs out and the wrapping of
 * long texts. start() blanks the screen and reloads the colours, so painting or changing a colour
 * has to follow it.
 */
#include <chrono>
#include <string>

#include "headless.h"
#include "shared/msgbox.h"

using namespace rt;

namespace {

class MessageBox : public Headless {
protected:
    // A screen the box must leave as it found it: every cell 0x1E with a pattern.
    void paint_background() {
        scr().set_standard(0x1E);
        // Each row has its own letter, m in row 12 and q in row 16, so a cell read later shows
        // whether its character was kept.
        for (int r = 0; r < kRows; ++r) scr().write_at(0, r, std::string(kCols, 'a' + r % 26));
        scr().set_cursor(7, 3);
    }
};

}  // namespace

TEST_F(MessageBox, SixCharactersGiveTheCentredBox) {
    start({'x'});
    paint_background();
    const Grid before = scr().grid();
    kx::message_box("  ABCDEF  ");  // trimmed to six
    ASSERT_EQ(shots().size(), 1u);
    const auto& s = shots()[0];
    // Six characters give a frame twelve wide: borders in columns 34 and 45, text from column 36,
    // shadow in column 46 and row 16.
    EXPECT_EQ(s.text(34, 10, 12), "\xDA" + std::string(10, '\xC4') + "\xBF");
    EXPECT_EQ(s.text(34, 15, 12), "\xC0" + std::string(10, '\xC4') + "\xD9");
    EXPECT_EQ(s.text(34, 12, 12), "\xB3 ABCDEF   \xB3");
    EXPECT_EQ(s.text(36, 12, 6), "ABCDEF");
    EXPECT_EQ(s.text(33, 12, 1), "m");
    EXPECT_EQ(s.text(46, 12, 1), "m");
    EXPECT_EQ(s.attr(34, 10), 0x4F);
    EXPECT_EQ(s.attr(40, 13), 0x4F);
    EXPECT_EQ(s.attr(36, 12), 0x1E);  // the caller's standard colour
    // Shadow on the right and below, the characters kept.
    EXPECT_EQ(s.attr(46, 11), 0x06);
    EXPECT_EQ(s.attr(40, 16), 0x06);
    EXPECT_EQ(s.text(40, 16, 1), "q");
    EXPECT_EQ(s.attr(33, 11), 0x1E);
    EXPECT_EQ(s.attr(40, 9), 0x1E);
    EXPECT_FALSE(s.cursor_visible);
    EXPECT_EQ(con->bells(), 1);
    // Afterwards: the screen as it was, the cursor where it was and still off.
    EXPECT_EQ(scr().grid(), before);
    EXPECT_FALSE(scr().cursor_visible());
    EXPECT_EQ(scr().cursor_col(), 7);
    EXPECT_EQ(scr().cursor_row(), 3);
    EXPECT_EQ(scr().standard(), 0x1E);
}

TEST_F(MessageBox, FiveCharactersOrFewerGiveTwoBellsOnly) {
    for (const char* text : {"ABCDE", "   ABCDE   ", "", "x"}) {
        // A new start each round, so the two bells are counted per text. The key left over shows
        // that the call did not wait.
        start({'x'});
        paint_background();
        const Grid before = scr().grid();
        kx::message_box(text);
        EXPECT_EQ(scr().bells_rung(), 2) << text;
        EXPECT_TRUE(shots().empty());
        EXPECT_EQ(con->keys_left(), 1u);
        EXPECT_EQ(scr().grid(), before);
        EXPECT_FALSE(scr().cursor_visible());
    }
}

TEST_F(MessageBox, NoShadowOnMonochrome) {
    start({'x'}, false);
    paint_background();
    kx::message_box("ABCDEF");
    const auto& s = shots().at(0);
    EXPECT_EQ(s.attr(34, 10), 0x07);  // "Warnings" on monochrome
    EXPECT_EQ(s.attr(46, 11), 0x1E);
    EXPECT_EQ(s.attr(40, 16), 0x1E);
}

TEST_F(MessageBox, ClosesAfter120SecondsWithoutAKey) {
    // SetUp scripted no keys, so time alone can end the wait; it is measured on the console's own
    // clock.
    const auto t0 = con->now();
    kx::message_box("Nobody is here.  ");
    ASSERT_EQ(shots().size(), 1u);
    EXPECT_EQ(shots()[0].key, 0);  // the wait ran out
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(con->now() - t0).count(), 120);
}

TEST_F(MessageBox, WarningsOutOfRangeIsRepaired) {
    start({'x'});
    // Has to follow start(), which would put the default back. 300 is above 0xFF, the highest
    // attribute byte.
    kx::colour_table[kx::C_WARNINGS] = 300;
    kx::message_box("ABCDEF");
    EXPECT_EQ(kx::colour_table[kx::C_WARNINGS], 0x4F);
    EXPECT_EQ(shots().at(0).attr(34, 10), 0x4F);
}

TEST_F(MessageBox, LongTextStaysOnTheScreen) {
    // 74 characters still fit on one line from column 2; longer texts wrap at blanks.
    start({'x'});
    const std::string fits(74, 'f');
    kx::message_box(fits);
    EXPECT_EQ(shots().at(0).text(0, 10, 1), "\xDA");
    EXPECT_EQ(shots().at(0).text(79, 10, 1), "\xBF");
    EXPECT_EQ(shots().at(0).text(2, 12, 74), fits);

    start({'x'});
    paint_background();
    const Grid before = scr().grid();
    const std::string word = "Unable to find C:\\SOME\\VERY\\LONG\\DIRECTORY\\NAME\\THAT\\GOES\\ON ";
    const std::string text = word + word + "Tap ESCape to continue ";
    kx::message_box(text);
    const auto& s = shots().at(0);
    EXPECT_EQ(s.text(0, 10, 1), "\xDA");
    EXPECT_EQ(s.text(79, 15, 1), "\xD9");
    std::string shown;
    // The wrap drops the blank it breaks at, so one is put back after each row; the final rtrim
    // takes off what unused rows add.
    for (int r = 12; r <= 14; ++r) shown += kx::rtrim(s.text(2, r, 74)) + " ";
    EXPECT_EQ(kx::rtrim(shown), kx::trim(text));
    EXPECT_EQ(scr().grid(), before);
}
