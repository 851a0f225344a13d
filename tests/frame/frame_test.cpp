/*
 * Drives the main bar, the File menu, the status lines, the way out and start-up with scripted
 * keys, then checks the screens and files they leave. keys() queues the input and begins a new
 * list of shots; shot i is the screen as it stood when key i was awaited, so the effect of key i
 * shows in shot i + 1. script() does the same with timeouts mixed in and gives frames. Settings,
 * frame state and the simulated C: disk are shared with the code under test, so loops over cases
 * set up again what the next pass depends on. The end of the program arrives as a ProgramEnded
 * exception.
 */
#include <algorithm>
#include <cstring>

#include "fixture.h"
#include "korvanex/help/help.h"

namespace kxtest {
namespace {

using kx::settings;

// In the order of the bar, so item n, counted from 1, has its message at index n - 1.
const char* const kMainMessages[] = {
    "File oriented choices: Menu  List file  Quit", "Directory selection and management",
    "Send & Receive files", "Phone:  Select where to call", "Other - setup etc",
    "The on-line help. (Its User changeable)"};

// The message field is 44 cells wide, columns 23 to 66 of row 24.
std::string msg24(const rt::HeadlessConsole::Snapshot& s) { return s.text(23, 24, 44); }
// Padding to the full field makes a comparison fail when the tail of a longer, earlier message is
// left standing. The text may have at most 44 characters, which the first main message uses up
// exactly; with 45 the unsigned subtraction would wrap to a huge count and std::string would
// throw.
std::string padded(const char* t) { return std::string(t) + std::string(44 - std::strlen(t), ' '); }

// The files that the exit procedure must erase from the home directory. The exit tests create them
// all first and then look for them one by one.
const char* const kWorkFiles[] = {"DIRECTRY.DBF", "FILELIST.DBF", "DIRLIST.FDX", "FILESNDX.FDX",
                                  "RESTORE.UP"};

class MainMenuTest : public FrameTest {};

// Esc is the one key, so the single shot shows the bar as first drawn, with its first item lit.
TEST_F(MainMenuTest, BarItemsAndTheLitItemsMessage) {
    keys({rt::K_ESC});
    kx::main_menu();
    ASSERT_EQ(shots().size(), 1u);
    const auto& s = shots()[0];
    EXPECT_EQ(s.row_text(0),
              "   File   Directory   Transfer   Phone   Other       F7 noburn        Help (F1) ");
    EXPECT_EQ(s.attr(3, 0), kx::colour(kx::C_ENHANCED));
    // Columns 10, 22, 33, 41, 53 and 70 are the first letters of the unlit texts; 0 and 79 are the
    // ends of the bar, which must carry the same colour.
    for (int col : {0, 10, 22, 33, 41, 53, 70, 79}) EXPECT_EQ(s.attr(col, 0), kx::colour(kx::C_SET3));
    // Columns 6 to 22, the part of the row just before the message field, must be blank.
    EXPECT_EQ(s.text(6, 24, 17), std::string(17, ' '));
    EXPECT_EQ(msg24(s), padded(kMainMessages[0]));
    EXPECT_EQ(s.attr(23, 24), kx::colour(kx::C_SET3));
    EXPECT_EQ(s.attr(0, 10), kx::colour(kx::C_OTHERS));  // the background
    EXPECT_FALSE(s.cursor_visible);
    // The menu must hand back the standard colour when it returns, whatever it drew with.
    EXPECT_EQ(rt::screen().standard(), kx::colour(kx::C_STANDARD));
}

// Starting on item 1, two Rights reach 3 and three Lefts go 2, 1 and then round to 6. The shot
// before the final Esc therefore shows the wrap.
TEST_F(MainMenuTest, LeftAndRightMoveTheBarAndWrap) {
    keys({rt::K_RIGHT, rt::K_RIGHT, rt::K_LEFT, rt::K_LEFT, rt::K_LEFT, rt::K_ESC});
    kx::main_menu();
    ASSERT_EQ(shots().size(), 6u);
    // Item numbers count from 1, hence the - 1 in both lookups below: for i = 5, item 6 has
    // message index 5 and its first letter at column 70.
    const int want[] = {1, 2, 3, 2, 1, 6};
    const int cols[] = {3, 10, 22, 33, 41, 70};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(msg24(shots()[i]), padded(kMainMessages[want[i] - 1]));
        EXPECT_EQ(shots()[i].attr(cols[want[i] - 1], 0), kx::colour(kx::C_ENHANCED));
    }
}

// What the first screen after the key shows: the File menu, the Other menu or the bar again.
TEST_F(MainMenuTest, HotKeysAndEveryOtherKeyRunAnItem) {
    // Tells which of the two menus must open; the check then looks for that menu's first item at
    // its own place.
    enum Opened { FILE_MENU, OTHER_MENU };
    // The keys are those up to and including the one that opens the menu; the closing Esc keys are
    // added in the loop.
    struct Case {
        const char* what;
        std::vector<int> keys;
        Opened opened;
    };
    const std::vector<Case> cases = {
        {"F", {'F'}, FILE_MENU},
        {"f", {'f'}, FILE_MENU},
        {"O", {'O'}, OTHER_MENU},
        {"o from another item", {rt::K_RIGHT, 'o'}, OTHER_MENU},
        {"f from another item", {rt::K_LEFT, 'f'}, FILE_MENU},
        {"Enter", {rt::K_ENTER}, FILE_MENU},
        {"Space", {' '}, FILE_MENU},
        {"a letter that is no hot key", {'x'}, FILE_MENU},
        {"Up", {rt::K_UP}, FILE_MENU},
        {"Down", {rt::K_DOWN}, FILE_MENU},
        {"F2", {rt::K_F2}, FILE_MENU},
        {"Enter on Other", {rt::K_RIGHT, rt::K_RIGHT, rt::K_RIGHT, rt::K_RIGHT, rt::K_ENTER},
         OTHER_MENU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases count their moves from the File item, as with four Rights to reach Other, so a
        // bar left elsewhere by the case before would spoil them.
        fresh_screen();
        kx::reset_frame();
        std::vector<int> script = c.keys;
        script.push_back(rt::K_ESC);  // leaves the menu that opened
        script.push_back(rt::K_ESC);  // and the bar
        keys(script);
        kx::main_menu();
        // Stops before the indexing below could run past the end when the menu returned too early.
        ASSERT_GT(shots().size(), c.keys.size());
        // The shot after the case's own keys: for {'F'} it is shot 1, taken while the opened menu
        // waits for the first Esc; for Enter on Other, with five keys, it is shot 5.
        const auto& s = shots()[c.keys.size()];
        if (c.opened == FILE_MENU) {
            // "Build" is the first item of the File menu, at column 3; the Other menu opens
            // further right and has "Status" at column 41.
            EXPECT_EQ(s.text(3, 2, 5), "Build");
        } else {
            EXPECT_EQ(s.text(41, 2, 6), "Status");
        }
    }
}

// 't' lights Transfer but opens nothing: the next shot is again the bar, now with the third
// message, and a single Esc is enough to leave.
TEST_F(MainMenuTest, HotKeyOfAnItemNotBuiltHereChoosesItForTheNextPass) {
    keys({'t', rt::K_ESC});
    kx::main_menu();
    ASSERT_EQ(shots().size(), 2u);
    EXPECT_EQ(msg24(shots()[1]), padded(kMainMessages[2]));
}

TEST_F(MainMenuTest, F7RunsTheSaverWithMessageAndTheBarComesBack) {
    settings.MESSAGE = "Out to lunch";
    // Five events give five frames: 0 is the bar waiting for F7, 1 to 3 are the saver during two
    // timeouts and then 'z', and 4 is the bar again, waiting for Esc.
    auto& con = script({rt::K_F7, kTimeout, kTimeout, 'z', rt::K_ESC});
    kx::main_menu();
    ASSERT_EQ(con.frames.size(), 5u);
    // The saver puts two blanks on each side of the text, so the 12 characters become 16. One
    // timeout later it stands 3 columns further right and one row down.
    EXPECT_EQ(ScriptConsole::text(con.frames[1], 0, 0, 16), "  Out to lunch  ");
    EXPECT_EQ(ScriptConsole::text(con.frames[2], 3, 1, 16), "  Out to lunch  ");
    // The key that ended the saver is dropped; the bar is as it was.
    for (int r = 0; r < rt::kRows; ++r)
        EXPECT_EQ(ScriptConsole::text(con.frames[4], 0, r, 80),
                  ScriptConsole::text(con.frames[0], 0, r, 80));
}

// Choosing 's' also closes the Other menu, so shot 2 is already the bar. The status lines must be
// drawn by then, without another key to bring them up.
TEST_F(MainMenuTest, StatusSwitchedOnInTheOtherMenuShowsAtOnce) {
    keys({'o', 's', rt::K_ESC});
    kx::main_menu();
    ASSERT_EQ(shots().size(), 3u);
    EXPECT_EQ(shots()[0].row_text(22), std::string(80, ' '));
    // Row 22 holds the home line because the current directory is the home directory here.
    EXPECT_NE(shots()[2].row_text(22).find("Home: C:\\COMM"), std::string::npos);
    EXPECT_EQ(settings.ydisplay_run_status, 1);
}

class StatusLineTest : public FrameTest {};

TEST_F(StatusLineTest, OffClearsItsRowsBetweenColumns6And71) {
    // Fills more rows than the status lines use, so that clearing too much can be seen as well as
    // clearing too little.
    for (int r = 20; r <= 24; ++r) rt::screen().write_at(0, r, std::string(80, '#'));
    settings.ydisplay_run_status = 0;
    kx::status_line();
    for (int r = 21; r <= 23; ++r) {
        // The 68 cells from column 5 are one '#', 66 blanks for columns 6 to 71, and one '#' at
        // column 72: the clearing must stop exactly at both edges.
        EXPECT_EQ(rt::screen().text(5, r, 68), "#" + std::string(66, ' ') + "#");
        EXPECT_EQ(rt::screen().attr(6, r), kx::colour(kx::C_OTHERS));
    }
    EXPECT_EQ(rt::screen().row_text(20), std::string(80, '#'));
}

// Row 21 names the home directory only while the current one differs from it; row 22 then shows
// the current directory instead of home. Trailing blanks in home_dir do not count as a difference,
// and a phone number of blanks alone reads as "Blank".
TEST_F(StatusLineTest, HomeCurrentPhoneAndSettingLines) {
    fs::create_directories(host("work"));
    struct Case {
        const char* what;
        std::string cd, home, phone, f_dir, working_dr;
        // Expected text and start column of rows 21, 22 and 23 ("" = blank row).
        std::string r21;
        int c21;
        std::string r22;
        int c22;
        std::string r23;
        int c23;
    };
    // The start columns follow from 40 minus half the length, rounded down. "Home: C:\COMM" has 13
    // characters, so it starts at 40 - 6 = 34. With two trailing blanks it has 15 and starts at
    // 33, since the blanks are counted in the centring. In the last case f_dir has no drive, so
    // working_dr is put before it and "\UP" is shown as "D:\UP".
    const std::vector<Case> cases = {
        {"at home", "C:\\COMM", "C:\\COMM", "", "C:\\COMM", "C:", "", 0, "Home: C:\\COMM", 34,
         "Phone: Blank   Setting: C:\\COMM", 25},
        {"home with trailing blanks", "C:\\COMM", "C:\\COMM  ", "555-1234", "C:\\COMM", "C:", "",
         0, "Home: C:\\COMM", 33, "Phone: 555-1234   Setting: C:\\COMM", 23},
        {"away from home", "C:\\WORK", "C:\\COMM", "   ", "C:\\WORK", "C:", "Home: C:\\COMM", 34,
         "Current: C:\\WORK", 32, "Phone: Blank   Setting: C:\\WORK", 25},
        {"f_dir without a drive", "C:\\COMM", "C:\\COMM", "1", "\\UP", "D:", "", 0,
         "Home: C:\\COMM", 34, "Phone: 1   Setting: D:\\UP", 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_screen();
        // The lines depend on the current directory, so a failed change would make the expected
        // texts meaningless.
        ASSERT_TRUE(rt::dos::change_dir(c.cd));
        settings.ydisplay_run_status = 1;
        settings.home_dir = c.home;
        settings.phone_num = c.phone;
        settings.f_dir = c.f_dir;
        settings.working_dr = c.working_dr;
        kx::status_line();
        const rt::Screen& scr = rt::screen();
        // Builds the whole row of 80 cells, so stray characters before or after the text fail too.
        // An empty text means a blank row, and its column is then not used.
        auto expect_row = [&](int row, const std::string& t, int col) {
            std::string want(80, ' ');
            if (!t.empty()) want.replace(static_cast<size_t>(col), t.size(), t);
            EXPECT_EQ(scr.row_text(row), want) << "row " << row;
        };
        expect_row(21, c.r21, c.c21);
        expect_row(22, c.r22, c.c22);
        expect_row(23, c.r23, c.c23);
        EXPECT_EQ(scr.attr(40, 23), kx::colour(kx::C_OTHERS));
    }
}

TEST_F(StatusLineTest, TextLongerThan80StaysInItsRow) {
    settings.ydisplay_run_status = 1;
    // This home differs from the current directory, so the long text goes to row 21 and the
    // current directory to row 22. The long line has 129 characters, of which the first 80 may
    // show.
    settings.home_dir = "C:\\" + std::string(120, 'H');
    kx::status_line();
    const rt::Screen& scr = rt::screen();
    EXPECT_EQ(scr.row_text(21), ("Home: C:\\" + std::string(120, 'H')).substr(0, 80));
    // The centred "Current:" text starts well to the right of these nine cells, so anything in
    // them would have come from row 21.
    EXPECT_EQ(scr.text(0, 22, 9), std::string(9, ' '));  // no spill into the next row
    EXPECT_NE(scr.row_text(22).find("Current: C:\\COMM"), std::string::npos);
}

// 81 characters start at column 0 too; every length must end inside the row.
TEST_F(StatusLineTest, CentredTextOfEveryLengthEndsInsideItsRow) {
    // The lengths lie around the row width, plus 161, which is more than two full rows.
    for (int n : {78, 79, 80, 81, 82, 161}) {
        SCOPED_TRACE(n);
        fresh_screen();
        std::string text(static_cast<size_t>(n), 'x');
        kx::write_centred(10, text);
        const rt::Screen& scr = rt::screen();
        // The same centring rule with a floor of 0. For n = 79 the column is 40 - 39 = 1 and all
        // 79 characters fit, up to column 79; for n = 82 it would be -1, so the text starts at 0
        // and 80 characters remain.
        const int col = std::max(0, 40 - n / 2);
        EXPECT_EQ(scr.text(col, 10, std::min(n, 80 - col)), std::string(std::min(n, 80 - col), 'x'));
        EXPECT_EQ(scr.row_text(11), std::string(80, ' '));
    }
}

class FileMenuTest : public FrameTest {};

TEST_F(FileMenuTest, WindowItemsAndMessagesAndTheScreenComesBack) {
    // A known colour under the window lets the shadow be checked as a change of that colour.
    kx::set_colour(kx::C_OTHERS);
    rt::screen().clear_screen();
    rt::screen().write_at(0, 5, "underneath");
    // Taken before the menu opens, to prove at the end that each covered cell came back.
    rt::Grid before = rt::screen().grid();
    // Four Downs light the five items in turn, so shot i belongs to item i.
    keys({rt::K_DOWN, rt::K_DOWN, rt::K_DOWN, rt::K_DOWN, rt::K_ESC});
    kx::file_menu();
    ASSERT_EQ(shots().size(), 5u);
    const auto& s = shots()[0];
    // The line-drawing characters of the PC character set: the frame runs from column 1 to 13 and
    // from row 1 to 8.
    EXPECT_EQ(s.text(1, 1, 13), "\xDA" + std::string(11, '\xC4') + "\xBF");
    EXPECT_EQ(s.text(1, 8, 13), "\xC0" + std::string(11, '\xC4') + "\xD9");
    const char* items[] = {"Build", "Dos menu", "Edit", "Save", "Quit"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.text(3, 2 + i, 8).substr(0, std::strlen(items[i])), items[i]);
    EXPECT_EQ(s.attr(3, 2), kx::colour(kx::C_ENHANCED));
    EXPECT_EQ(s.attr(3, 3), kx::colour(kx::C_SET3));
    // The shadow falls on column 14, next to the frame. The mask keeps the three low bits of the
    // attribute, so the text loses its background colour and its brightness but stays readable.
    EXPECT_EQ(s.attr(14, 3), kx::colour(kx::C_OTHERS) & 0x07) << "shadow on the right";
    EXPECT_EQ(s.attr(20, 3), kx::colour(kx::C_OTHERS));
    // The messages do not share a start column, so each one carries its own.
    struct Msg {
        int col;
        const char* text;
    };
    const Msg msgs[] = {{10, "Build a file containing the files to transfer"},
                        {10, "A simple DOS menu - shell, browse, ..."},
                        {22, "Edit a file or files"},
                        {22, "Save the settings"},
                        {22, "Quit: to DOS"}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shots()[i].text(msgs[i].col, 24, static_cast<int>(std::strlen(msgs[i].text))),
                  msgs[i].text);
        // The cells from column 6 up to the message must be blank. Going from item 1 to item 2 the
        // start moves from 10 to 22, and the old text in between has to be wiped.
        EXPECT_EQ(shots()[i].text(6, 24, msgs[i].col - 6), std::string(msgs[i].col - 6, ' '));
    }
    EXPECT_TRUE(rt::screen().grid() == before);
    // The window keeps what it covers on the screen stack; a depth other than 0 would mean that it
    // was not taken off again.
    EXPECT_EQ(rt::screen().stack_depth(), 0u);
    EXPECT_EQ(rt::screen().standard(), kx::colour(kx::C_STANDARD));
}

// Saving leaves the menu open and waits for nothing, so there are exactly as many shots as keys,
// and the last one shows both the time message and the menu. The third case reaches Save by going
// up from Build, round to Quit and on to Save.
TEST_F(FileMenuTest, SaveWritesTheFileAndTellsTheTime) {
    struct Case {
        const char* what;
        std::vector<int> keys;
    };
    const std::vector<Case> cases = {
        {"hot key", {'s', rt::K_ESC}},
        {"Right on Save", {rt::K_DOWN, rt::K_DOWN, rt::K_DOWN, rt::K_RIGHT, rt::K_F3}},
        {"Enter on Save", {rt::K_UP, rt::K_UP, rt::K_ENTER, rt::K_ESC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // Without this, the file from the case before would satisfy the check at the end of the
        // loop.
        fs::remove(host("comm/KORVANEX.CFG"), ec);
        settings.editor_name = "EDIT";
        keys(c.keys);
        kx::file_menu();
        ASSERT_EQ(shots().size(), c.keys.size());
        EXPECT_EQ(shots().back().text(6, 23, 14), "Saved 10:00:00");
        EXPECT_EQ(shots().back().text(3, 5, 4), "Save") << "still in the menu";
        EXPECT_TRUE(exists("comm/KORVANEX.CFG"));
    }
}

TEST_F(FileMenuTest, F1AsksForItsHelpEntryAndTheMenuGoesOn) {
    // Opening the new database shows a message that takes one key. The next call of keys() starts
    // the shots again, so that message is not counted.
    keys({'x'});
    kx::help_open();  // an empty database: the help window offers to add the entry
    keys({rt::K_F1, 'N', rt::K_ENTER, rt::K_ESC});
    kx::file_menu();
    ASSERT_EQ(shots().size(), 4u);
    // Shot 1 is the help window waiting for 'N'. By shot 3 it must be gone and the menu must be
    // waiting for its Esc.
    EXPECT_NE(shots()[1].row_text(12).find("There is no help for this entry"), std::string::npos);
    EXPECT_EQ(shots()[3].text(3, 2, 5), "Build");
    EXPECT_EQ(shots()[3].row_text(12).find("There is no help"), std::string::npos);
    kx::help_close();
}

TEST_F(FileMenuTest, DosMenuComesBackToTheFileMenuAndEditLeavesIt) {
    fresh_screen();
    rt::Grid before = rt::screen().grid();
    // 'd' opens the DOS menu, the first Esc closes it, and the second one closes the File menu.
    keys({'d', rt::K_ESC, rt::K_ESC});
    kx::file_menu();
    ASSERT_EQ(shots().size(), 3u);
    EXPECT_EQ(shots()[1].text(3, 2, 5), "     ") << "the DOS menu covers the File menu";
    EXPECT_EQ(shots()[2].text(3, 2, 5), "Build");
    EXPECT_TRUE(rt::screen().grid() == before);

    // Edit: Esc in the file pick list gives NONE; the File menu is left all the same.
    keys({'e', rt::K_ESC});
    kx::file_menu();
    // Two shots prove that the File menu did not ask for a key again after the pick list was left.
    ASSERT_EQ(shots().size(), 2u);
    EXPECT_NE(shots()[1].row_text(0).find("Pick a File"), std::string::npos);
    EXPECT_TRUE(rt::screen().grid() == before);
    EXPECT_EQ(rt::screen().stack_depth(), 0u);
}

TEST_F(FileMenuTest, QuitRunsTheExitProcedure) {
    write_file("comm/RESTORE.UP", "x");
    keys({'Q'});
    // Quit must not return. If it does, FAIL() is reached; otherwise the exception carries the
    // exit code.
    try {
        kx::file_menu();
        FAIL() << "the program did not end";
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_FALSE(exists("comm/RESTORE.UP"));
    EXPECT_EQ(rt::screen().text(25, 4, 30), " File Clumper & Protocol tool ");
}

class ExitTest : public FrameTest {};

// The box runs from column 5 to 74 and from row 4 to 20, and its title is set into the top line
// from column 25 to 54.
TEST_F(ExitTest, TitleScreenLayout) {
    kx::set_colour(kx::C_STANDARD);
    rt::screen().clear_screen();
    kx::title_screen();
    const rt::Screen& scr = rt::screen();
    EXPECT_EQ(scr.text(5, 4, 20), "\xC9" + std::string(19, '\xCD'));
    EXPECT_EQ(scr.text(25, 4, 31), " File Clumper & Protocol tool \xCD");
    EXPECT_EQ(scr.text(74, 4, 1), "\xBB");
    EXPECT_EQ(scr.text(5, 20, 1), "\xC8");
    EXPECT_EQ(scr.text(74, 20, 1), "\xBC");
    std::string row6 = "KORVANEX   Version 1.00   Created December 16, 1994";  // 51
    // Centred by the usual rule: 51 characters start at 40 - 25 = 15.
    EXPECT_EQ(scr.text(15, 6, 51), row6);
    std::string notice = kx::kNoticeLine;
    int col = 40 - static_cast<int>(notice.size()) / 2;
    EXPECT_EQ(scr.text(col, 18, static_cast<int>(notice.size())), notice);
    // A blank before the notice shows that it starts at the computed column and not one earlier.
    EXPECT_EQ(scr.text(col - 1, 18, 1), " ");
    EXPECT_EQ(scr.attr(5, 4), kx::colour(kx::C_FILLS));
    EXPECT_EQ(scr.attr(40, 10), kx::colour(kx::C_FILLS));
    // Column 75 is the first one outside the box; the shadow keeps only the low three bits of the
    // attribute there.
    EXPECT_EQ(scr.attr(75, 10), kx::colour(kx::C_STANDARD) & 0x07) << "shadow";
    EXPECT_EQ(scr.cursor_row(), 20);
    EXPECT_EQ(scr.cursor_col(), 0);
}

// The exit starts in another directory on purpose. It has to go home first and erase there, so the
// file of the same name in C:\WORK must survive, as must FILES.UP, which is not on the list.
TEST_F(ExitTest, EndsThroughTheTitleScreenErasingTheHomeWorkFiles) {
    for (const char* f : kWorkFiles) write_file(std::string("comm/") + f, "x");
    write_file("comm/FILES.UP", "kept");
    fs::create_directories(host("work"));
    write_file("work/DIRECTRY.DBF", "not ours");
    ASSERT_TRUE(rt::dos::change_dir("C:\\WORK"));
    // Drives count from 0 for A:, so 2 is C:.
    settings.home_drive = 2;
    try {
        kx::exit_procedure();
        FAIL();
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.code, 0);
    }
    for (const char* f : kWorkFiles) EXPECT_FALSE(exists(std::string("comm/") + f)) << f;
    EXPECT_TRUE(exists("comm/FILES.UP"));
    EXPECT_TRUE(exists("work/DIRECTRY.DBF"));
    EXPECT_EQ(rt::dos::current_path(), "C:\\COMM");
    EXPECT_EQ(rt::screen().text(25, 4, 30), " File Clumper & Protocol tool ");
    // The rows outside the title box must be cleared, in the standard colour.
    EXPECT_EQ(rt::screen().row_text(0), std::string(80, ' '));
    EXPECT_EQ(rt::screen().attr(0, 0), kx::colour(kx::C_STANDARD));
    EXPECT_TRUE(rt::screen().cursor_visible());
}

// The program still ends, but the erasing depends on having reached home. The current directory
// stays C:\COMM, so RESTORE.UP would be lost if the erasing went on regardless. The message goes
// straight to rows 21 and 22 and no key is waited for.
TEST_F(ExitTest, UnreachableHomeIsToldAndNothingIsErased) {
    write_file("comm/RESTORE.UP", "x");
    settings.home_dir = "C:\\GONE";
    // The bells are a running count, so the test compares the difference.
    int bells = rt::screen().bells_rung();
    EXPECT_THROW(kx::exit_procedure(), ProgramEnded);
    const rt::Screen& scr = rt::screen();
    EXPECT_EQ(scr.text(0, 21, 34), "Unable to return to home directory");
    EXPECT_EQ(scr.text(0, 22, 8), "C:\\GONE ");
    EXPECT_EQ(scr.bells_rung() - bells, 1);
    EXPECT_TRUE(exists("comm/RESTORE.UP"));
}

// A successful return is silent. A failed one gives false and shows two boxes, each of which takes
// one key, and 'x' is enough for them although they name Escape.
TEST_F(ExitTest, ReturnHome) {
    fs::create_directories(host("work"));
    ASSERT_TRUE(rt::dos::change_dir("C:\\WORK"));
    kx::selected_drive = 2;
    EXPECT_TRUE(kx::return_home());
    EXPECT_EQ(rt::dos::current_path(), "C:\\COMM");
    EXPECT_TRUE(shots().empty());

    settings.home_dir = "C:\\GONE";
    int bells = rt::screen().bells_rung();
    keys({'x', 'x'});
    EXPECT_FALSE(kx::return_home());
    ASSERT_EQ(shots().size(), 2u);
    EXPECT_NE(shots()[0].row_text(12).find("Unable to return to home directory  Tap ESCape to continue"),
              std::string::npos);
    EXPECT_NE(shots()[1].row_text(12).find("C:\\GONE Tap ESCape to continue"), std::string::npos);
    EXPECT_EQ(rt::screen().bells_rung() - bells, 4);  // two, then one for each box
}

class StartupTest : public FrameTest {
protected:
    // A help database from an earlier start, so that start-up has nothing to tell about it.
    void help_database() {
        keys({'x'});
        kx::help_open();
        kx::help_close();
        // Drops the shots made here and leaves no key queued, so a test sees only what start-up
        // itself shows.
        keys({});
    }
    // The program file as a link inside the home directory, as a user installs it.
    std::string install(const std::string& rel) {
        fs::create_directories(host(rel).parent_path());
        // Creating the link throws when it is already there, so a test that comes here more than
        // once has to check first. The home directory must come from the place of the link, not
        // from that of its target.
        fs::create_symlink("/bin/true", host(rel));
        return host(rel).string();
    }
};

TEST_F(StartupTest, HomeFromTheProgramFileAndTheFirstStartMessages) {
    std::string prog = install("comm/korvanex.exe");
    // One key for each of the three messages expected below.
    keys({'x', 'x', 'x'});
    kx::startup(prog.c_str());
    EXPECT_EQ(settings.program_file, "C:\\COMM\\KORVANEX.EXE");
    EXPECT_EQ(settings.home_dir, "C:\\COMM");
    EXPECT_EQ(settings.prog_name, "KORVANEX");
    // C: counted from 0 for A:.
    EXPECT_EQ(settings.home_drive, 2);
    EXPECT_EQ(settings.working_dr, "C:");
    EXPECT_EQ(settings.f_dir, "C:\\COMM");
    EXPECT_EQ(settings.editor_name, "EDIT");
    // The help database is new, then the configuration file and the instructions are missing.
    ASSERT_EQ(shots().size(), 3u);
    EXPECT_NE(shots()[0].row_text(12).find("Started a new help file."), std::string::npos);
    EXPECT_NE(shots()[1].row_text(12).find("Unable to find the KORVANEX.CFG"), std::string::npos);
    EXPECT_NE(shots()[2].row_text(12).find(
                  "Unable to find KORVANEX.INI.  Tap ESCape to continue"),
              std::string::npos);
    // The missing configuration file must have been written by the end of start-up.
    EXPECT_TRUE(exists("comm/KORVANEX.CFG"));
    EXPECT_TRUE(exists("comm/MIRDALUS.DBF"));
}

// Start-up takes the configuration file first and the instructions after it. FILEMASK is in both,
// so "*.INI" wins; the phone number and the editor are only in the first and stay.
TEST_F(StartupTest, InstructionsWinOverTheConfigurationFile) {
    std::string prog = install("comm/korvanex");
    help_database();
    settings.f_mask = "*.CFG";
    settings.phone_num = "555";
    settings.editor_name = "VI";
    ASSERT_TRUE(kx::cfg_save());
    write_file("comm/KORVANEX.INI", "[KORVANEX]\r\nFILEMASK=*.INI\r\nGATHER=g\r\n");
    // Wipes the values just saved, so that what is found after start-up can only have been read
    // from the files.
    kx::reset_settings();
    keys({});
    kx::startup(prog.c_str());
    EXPECT_TRUE(shots().empty());
    EXPECT_EQ(settings.f_mask, "*.INI");
    EXPECT_EQ(settings.phone_num, "555");
    EXPECT_EQ(settings.editor_name, "VI");
}

TEST_F(StartupTest, EmptiedDirectoriesAreFilledInFromTheCurrentOnes) {
    std::string prog = install("comm/korvanex");
    help_database();
    fs::create_directories(host("work"));
    write_file("comm/KORVANEX.CFG", "garbage");  // no signature: the texts come back empty
    write_file("comm/KORVANEX.INI", "[KORVANEX]\r\nGATHER=g\r\n");
    // The current directory differs from home, which shows where the empty fields are filled from:
    // f_dir becomes C:\WORK, not C:\COMM.
    ASSERT_TRUE(rt::dos::change_dir("C:\\WORK"));
    keys({});
    kx::startup(prog.c_str());
    EXPECT_EQ(settings.working_dr, "C:");
    EXPECT_EQ(settings.f_dir, "C:\\WORK");
    EXPECT_EQ(settings.editor_name, "BANTOVEL");
}

// A directory normally stands without a final backslash, but for the root "C:" alone would not
// name the directory. File names built from it must still come out right, hence the check for the
// configuration file.
TEST_F(StartupTest, ProgramInTheRootGetsItsBackslash) {
    std::string prog = install("korvanex");
    keys({'x', 'x', 'x'});
    kx::startup(prog.c_str());
    EXPECT_EQ(settings.home_dir, "C:\\");
    EXPECT_TRUE(exists("KORVANEX.CFG"));
}

TEST_F(StartupTest, EscOrF3EndsTheProgramThroughTheTitleScreen) {
    settings.editor_name = "EDIT";
    ASSERT_TRUE(kx::cfg_save());  // no start-up message takes the key
    help_database();
    for (int key : {rt::K_ESC, rt::K_F3}) {
        SCOPED_TRACE(rt::key_name(key));
        std::string prog = host("comm/korvanex").string();
        // The link stays from the first pass, and making it again would throw.
        if (!fs::exists(prog)) install("comm/korvanex");
        // The pass before erased these on its way out, so each pass needs them anew.
        for (const char* f : kWorkFiles) write_file(std::string("comm/") + f, "x");
        write_file("comm/KORVANEX.INI", "[KORVANEX]\r\nGATHER=g\r\n");
        // The first pass ended by an exception in the middle of the program, so the screen and the
        // frame state are set back by hand.
        fresh_screen();
        kx::reset_frame();
        keys({key});
        std::string arg0 = prog;
        // argv needs writable characters and a null pointer at its end, so the path is copied into
        // a string that outlives the call.
        char* argv[] = {arg0.data(), nullptr};
        try {
            kx::main_program(1, argv);
            FAIL();
        } catch (const ProgramEnded& e) {
            EXPECT_EQ(e.code, 0);
        }
        // One shot means that the key reached the bar and was not used up by a start-up message.
        ASSERT_EQ(shots().size(), 1u);
        EXPECT_EQ(shots().back().text(3, 0, 4), "File");
        for (const char* f : kWorkFiles) EXPECT_FALSE(exists(std::string("comm/") + f)) << f;
        EXPECT_EQ(rt::screen().text(25, 4, 30), " File Clumper & Protocol tool ");
    }
}

}  // namespace
}  // namespace kxtest
