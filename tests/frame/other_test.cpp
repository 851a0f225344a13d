/*
 * Checks the Other menu with its three switches and the moving-text screen saver. The menu tests
 * compare the screen, the live settings and what the configuration file holds after a choice. The
 * saver tests feed it timeouts and then a key: each timeout moves the text one step and advances
 * the clock by a second, and the key ends the saver and is returned. Its text is kept from one
 * call to the next.
 */
#include "fixture.h"

namespace kxtest {
namespace {

using kx::settings;

class OtherMenuTest : public FrameTest {
protected:
    // The run options as the configuration file now holds them.
    std::vector<int> saved_options() {
        // Loading overwrites the global settings, so they are kept aside and put back; the caller
        // can then go on comparing the live values.
        kx::Settings keep = settings;
        kx::cfg_reset_slots();
        EXPECT_TRUE(kx::cfg_load());
        std::vector<int> out = {settings.ydisplay_run_status, settings.yquit, settings.yswap};
        settings = keep;
        return out;
    }
};

// The values stand in a field of four cells at column 51, padded with blanks, so "Off" must not
// leave its last letter behind "On".
TEST_F(OtherMenuTest, ShowsItsWindowItemsAndValues) {
    struct Case {
        int status, yquit, yswap;
        const char *row2, *row3, *row4;
    };
    const Case cases[] = {
        {0, 0, 0, "Off ", "RuSw", "Run "},
        {1, 0, 1, "On  ", "RuSw", "Swap"},
        {1, 1, 1, "On  ", "Quit", "    "},  // no Run-swap value while yquit is 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + std::to_string(c.yquit) + std::to_string(c.yswap));
        fresh_screen();
        settings.ydisplay_run_status = c.status;
        settings.yquit = c.yquit;
        settings.yswap = c.yswap;
        keys({rt::K_ESC});
        kx::other_menu();
        ASSERT_EQ(shots().size(), 1u);
        const auto& s = shots()[0];
        EXPECT_EQ(s.text(39, 1, 1), "\xDA");
        EXPECT_EQ(s.text(57, 7, 1), "\xD9");
        EXPECT_EQ(s.text(41, 2, 8), "Status  ");
        EXPECT_EQ(s.text(41, 3, 8), "Quit-run");
        EXPECT_EQ(s.text(41, 4, 8), "Run-swap");
        EXPECT_EQ(s.text(41, 5, 6), "unused");
        EXPECT_EQ(s.text(51, 2, 4), c.row2);
        EXPECT_EQ(s.text(51, 3, 4), c.row3);
        EXPECT_EQ(s.text(51, 4, 4), c.row4);
        EXPECT_EQ(s.text(25, 24, 21), "Display status or not");
        EXPECT_EQ(s.attr(41, 2), kx::colour(kx::C_ENHANCED));
        EXPECT_EQ(s.attr(41, 3), kx::colour(kx::C_SET3));
    }
}

TEST_F(OtherMenuTest, ItemMessagesStandAtTheirColumns) {
    // The three items are visited without choosing one, so shots 1 and 2 show the messages of the
    // second and third.
    keys({rt::K_DOWN, rt::K_DOWN, rt::K_ESC});
    kx::other_menu();
    ASSERT_EQ(shots().size(), 3u);
    EXPECT_EQ(shots()[1].text(15, 24, 42), "Quit or Run/Swap MAKECALL.BAT & HANGUP.BAT");
    EXPECT_EQ(shots()[2].text(15, 24, 50), "Swap to disk or just run MAKECALL.BAT & HANGUP.BAT");
    // The message starts at column 15, and the cells before it, from column 6, must be blank.
    EXPECT_EQ(shots()[2].text(6, 24, 9), std::string(9, ' '));
}

// A switch turns 1 into 0 and anything else into 1, so a status of 2 becomes 1. A letter that is
// no hot key acts like Enter on the lit item, here Status. 'r' still switches yswap while yquit is
// 1, although its value is then not shown.
TEST_F(OtherMenuTest, ChoosingAnItemSwitchesItLeavesAndSaves) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        int status, yquit, yswap;  // before
        std::vector<int> after;    // status, yquit, yswap
    };
    const std::vector<Case> cases = {
        {"S", {'S'}, 0, 0, 0, {1, 0, 0}},
        {"s from anything but 1", {'s'}, 2, 0, 0, {1, 0, 0}},
        {"s off", {'s'}, 1, 0, 0, {0, 0, 0}},
        {"q", {'q'}, 0, 0, 0, {0, 1, 0}},
        {"R", {'R'}, 0, 0, 1, {0, 0, 0}},
        {"r while yquit is 1", {'r'}, 0, 1, 0, {0, 1, 1}},
        {"Enter on the first item", {rt::K_ENTER}, 0, 0, 0, {1, 0, 0}},
        {"Down then Enter", {rt::K_DOWN, rt::K_ENTER}, 0, 0, 0, {0, 1, 0}},
        {"a letter that is no hot key", {'x'}, 0, 0, 0, {1, 0, 0}},
        {"Esc changes nothing", {rt::K_ESC}, 1, 0, 1, {1, 0, 1}},
        {"F3 changes nothing", {rt::K_F3}, 0, 1, 0, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // An old file must not be taken for the one that this pass saves.
        fs::remove(host("comm/KORVANEX.CFG"), ec);
        settings.ydisplay_run_status = c.status;
        settings.yquit = c.yquit;
        settings.yswap = c.yswap;
        settings.editor_name = "EDIT";
        fresh_screen();
        rt::Grid before = rt::screen().grid();
        keys(c.keys);
        kx::other_menu();
        // As many shots as keys: the menu asks for nothing more once an item is chosen.
        EXPECT_EQ(shots().size(), c.keys.size()) << "left at once";
        EXPECT_EQ((std::vector<int>{settings.ydisplay_run_status, settings.yquit, settings.yswap}),
                  c.after);
        // The file must agree with the live settings, also after Esc and F3.
        EXPECT_EQ(saved_options(), c.after);
        EXPECT_TRUE(rt::screen().grid() == before);
        EXPECT_EQ(rt::screen().standard(), kx::colour(kx::C_STANDARD));
        EXPECT_EQ(rt::screen().stack_depth(), 0u);
    }
}

class SaverTest : public FrameTest {
protected:
    // Builds n timeouts and then the key that ends the saver. That gives n + 1 frames, the last
    // one taken when the key is awaited.
    std::vector<int> timeouts(int n, int key) {
        std::vector<int> ev(static_cast<size_t>(n), kTimeout);
        ev.push_back(key);
        return ev;
    }
};

// The key is returned to the caller and the screen is left alone: the one shot still shows the
// menu text, not the saver.
TEST_F(SaverTest, AKeyAlreadyWaitingEndsItBeforeItStarts) {
    rt::screen().write_at(0, 0, "menu");
    rt::Grid before = rt::screen().grid();
    keys({'a'});
    EXPECT_EQ(kx::screen_saver("x"), 'a');
    ASSERT_EQ(shots().size(), 1u);
    EXPECT_EQ(shots()[0].text(0, 0, 4), "menu");
    EXPECT_TRUE(rt::screen().grid() == before);
}

// Each step goes 3 columns right and one row down, and the attribute rises by 1 from 16. After
// frame 7 at column 21 the 55 characters would pass the right edge at column 24, so frame 8 starts
// again at column 0, still one row lower.
TEST_F(SaverTest, MessageWalksDownAndRightWithTheTimeInTheCorners) {
    auto& con = script(timeouts(30, 'z'));
    EXPECT_EQ(kx::screen_saver(""), 'z');
    const std::string msg = kx::kSaverDefault;  // 55 characters
    ASSERT_EQ(con.frames.size(), 31u);
    struct Step {
        int frame, col, row;
        const char* time;  // nullptr: no time shown
    };
    // The time follows the text in frames 0, 1 and 4. In the others ten blanks are expected there,
    // even in frame 8, where column 0 would leave room for it.
    const Step steps[] = {
        {0, 0, 0, "10:00:00"}, {1, 3, 1, "10:00:01"}, {4, 12, 4, "10:00:04"},
        {5, 15, 5, nullptr},   {7, 21, 7, nullptr},   {8, 0, 8, nullptr},
        {9, 3, 9, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frame);
        const auto& f = con.frames[static_cast<size_t>(s.frame)];
        EXPECT_EQ(ScriptConsole::text(f, s.col, s.row, 55), msg);
        EXPECT_EQ(ScriptConsole::attr(f, s.col, s.row), 16 + s.frame);
        // The time takes 8 cells and two blanks; without it the same ten cells must be blank.
        std::string after = s.time ? std::string(s.time) + "  " : std::string(10, ' ');
        EXPECT_EQ(ScriptConsole::text(f, s.col + 55, s.row, 10), after);
        if (s.row > 0) {  // the row above was cleared
            EXPECT_EQ(ScriptConsole::text(f, 0, s.row - 1, 80), std::string(80, ' '));
        }
    }
}

// Where a text stands on a frame; row -1 when it is not there.
std::pair<int, int> find_text(const ScriptConsole::Frame& f, const std::string& t) {
    // Searches row by row from the top and gives the first match as column, then row. The bound on
    // c keeps the text inside one row.
    for (int r = 0; r < rt::kRows; ++r)
        for (int c = 0; c + static_cast<int>(t.size()) <= rt::kCols; ++c)
            if (ScriptConsole::text(f, c, r, static_cast<int>(t.size())) == t) return {c, r};
    return {-1, -1};
}

TEST_F(SaverTest, ColoursWrapAndTheStepGrows) {
    // The 110 timeouts carry the saver past frame 105, where the attribute is 16 + 105 = 121, the
    // last one before it starts again.
    auto& con = script(timeouts(110, 'z'));
    kx::screen_saver("Hi");  // "  Hi  "
    ASSERT_GE(con.frames.size(), 108u);
    // Attributes 16 to 121, then the screen is cleared and they start again at 1.
    auto [c105, r105] = find_text(con.frames[105], "  Hi  ");
    ASSERT_GE(r105, 0);
    EXPECT_EQ(ScriptConsole::attr(con.frames[105], c105, r105), 121);
    auto [c106, r106] = find_text(con.frames[106], "  Hi  ");
    ASSERT_GE(r106, 0);
    EXPECT_EQ(ScriptConsole::attr(con.frames[106], c106, r106), 1);
    // Apart from the row with the text, the screen must be blank, so nothing is left from before
    // the clearing.
    for (int r = 0; r < rt::kRows; ++r) {
        if (r != r106) {
            EXPECT_EQ(ScriptConsole::text(con.frames[106], 0, r, 80), std::string(80, ' ')) << r;
        }
    }
    // The step is now 4: the next row stands 4 columns further right, unless it came back.
    auto [c107, r107] = find_text(con.frames[107], "  Hi  ");
    ASSERT_EQ(r107, (r106 + 1) % 25);
    // The text is 6 wide and moves by 4, so it must have 10 columns left. From column 69 it may go
    // on to 73 and end at 78; from 70 on the column is not checked.
    if (c106 + 10 <= 79) {
        EXPECT_EQ(c107, c106 + 4);
    }
}

TEST_F(SaverTest, RowWrapsToTheTopAfterRow24) {
    auto& con = script(timeouts(27, 'z'));
    kx::screen_saver("Hi");
    // Row 24 at frame 24, row 0 at frame 25 with row 24 cleared.
    const auto& f24 = con.frames[24];
    const auto& f25 = con.frames[25];
    bool on24 = false;
    // The column does not matter here, so each start is tried up to 74, the last one at which 6
    // characters fit in the row.
    for (int c = 0; c < 75; ++c) on24 |= ScriptConsole::text(f24, c, 24, 6) == "  Hi  ";
    EXPECT_TRUE(on24);
    EXPECT_EQ(ScriptConsole::text(f25, 0, 24, 80), std::string(80, ' '));
    bool on0 = false;
    for (int c = 0; c < 75; ++c) on0 |= ScriptConsole::text(f25, c, 0, 6) == "  Hi  ";
    EXPECT_TRUE(on0);
}

TEST_F(SaverTest, ScreenCursorAndColourComeBack) {
    rt::Screen& scr = rt::screen();
    kx::set_colour(kx::C_OTHERS);
    scr.clear_screen();
    scr.write_at(3, 0, "File");
    scr.set_cursor(10, 12);
    // The cursor is switched off before the call, yet it must be visible afterwards. The position
    // and the cells come back as they were, while the cursor and the colour end in their standard
    // state.
    scr.cursor_off();
    rt::Grid before = scr.grid();
    script(timeouts(3, 'z'));
    kx::screen_saver("Walking");
    EXPECT_TRUE(scr.grid() == before);
    EXPECT_EQ(scr.cursor_col(), 10);
    EXPECT_EQ(scr.cursor_row(), 12);
    EXPECT_TRUE(scr.cursor_visible());
    EXPECT_EQ(scr.standard(), kx::colour(kx::C_STANDARD));
}

// The first blank message finds nothing older and leaves the default. "  Back soon " is trimmed
// and given two blanks on each side, and the next blank message shows that text again, so the
// order of the three calls matters.
TEST_F(SaverTest, BlankMessageKeepsTheTextShownLast) {
    script({'z'});
    kx::screen_saver("   ");
    EXPECT_EQ(kx::saver_message(), kx::kSaverDefault);
    script({'z'});
    kx::screen_saver("  Back soon ");
    EXPECT_EQ(kx::saver_message(), "  Back soon  ");
    auto& con = script({kTimeout, 'z'});
    kx::screen_saver(" ");
    EXPECT_EQ(ScriptConsole::text(con.frames[0], 0, 0, 13), "  Back soon  ");
}

TEST_F(SaverTest, LongMessageStaysInsideItsRow) {
    // Two blanks come before the text, so 78 of the 200 letters fit in the row.
    std::string text(200, 'M');
    auto& con = script(timeouts(3, 'z'));
    kx::screen_saver(text);
    // Written at column 0 of row 0, cut at column 79: rows 1 and below stay blank.
    EXPECT_EQ(ScriptConsole::text(con.frames[0], 0, 0, 80), "  " + std::string(78, 'M'));
    EXPECT_EQ(ScriptConsole::text(con.frames[0], 0, 1, 80), std::string(80, ' '));
}

}  // namespace
}  // namespace kxtest
