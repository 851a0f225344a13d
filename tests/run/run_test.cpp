// The run operation with real children: the command interpreter beside the test program and
// small host scripts on a temporary drive C.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "runtime/console/console.h"
#include "runtime/dosfs/dosfs.h"
#include "runtime/keys/keys.h"
#include "runtime/run/run.h"
#include "runtime/screen/screen.h"

namespace {

namespace fs = std::filesystem;

// Every test gets its own drive C in a temporary directory, a headless console and a cleared
// screen.
class RunTest : public ::testing::Test {
protected:
    std::string root;
    // Not an owner: it points into the console that keys() installed last, and changes with each
    // call.
    rt::HeadlessConsole* con = nullptr;

    void SetUp() override {
        char tmpl[] = "/tmp/kxrun_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = fs::canonical(tmpl).string();
        ASSERT_EQ(::chdir(root.c_str()), 0);
        setenv("KORVANEX_DRIVES", ("C=" + root).c_str(), 1);
        // A COMSPEC from the surroundings would choose another interpreter. With it gone and the
        // program file empty, the one beside the test program is used.
        unsetenv("COMSPEC");
        rt::dos::reset_drives();
        rt::set_program_file("");
        keys({});
        rt::screen().reset();
    }
    void TearDown() override {
        rt::set_console(std::make_unique<rt::HeadlessConsole>());
        ::chdir("/");
        // The process has left the directory by now, so it does not stay in a deleted one.
        fs::remove_all(root);
        unsetenv("KORVANEX_DRIVES");
        unsetenv("COMSPEC");
        rt::dos::reset_drives();
    }
    void keys(std::vector<int> k) {
        auto c = std::make_unique<rt::HeadlessConsole>(std::move(k));
        con = c.get();
        rt::set_console(std::move(c));
    }
    // Creates the missing directories, then writes the bytes unchanged, so that CR LF in batch
    // files survives. The temporary stream closes at the end of its statement; a script still open
    // for writing could not be started on Linux.
    void write(const std::string& rel, const std::string& bytes, bool exec = false) {
        fs::create_directories(fs::path(root + "/" + rel).parent_path());
        std::ofstream(root + "/" + rel, std::ios::binary) << bytes;
        if (exec) ::chmod((root + "/" + rel).c_str(), 0755);
    }
    // Every row filled with its own text in one colour.
    void fill_rows(uint8_t attr) {
        rt::Screen& s = rt::screen();
        s.set_standard(attr);
        for (int r = 0; r < rt::kRows; ++r) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "ROW%02d", r);
            s.set_cursor(0, r);
            // The last row stops one cell short, so the bottom right cell is not written.
            s.write_width(buf, r == rt::kRows - 1 ? 79 : 80);
        }
    }
    std::string text(int col, int row, int len) { return rt::screen().text(col, row, len); }
    // Searches row by row for tests that do not know where the text landed. Text broken over two
    // rows is not found.
    bool on_screen(const std::string& t) {
        for (int r = 0; r < rt::kRows; ++r)
            if (rt::screen().row_text(r).find(t) != std::string::npos) return true;
        return false;
    }
};

TEST_F(RunTest, EchoWritesAtTheCursorInTheCurrentColourOverTheProgramsScreen) {
    fill_rows(0x1E);
    rt::Screen& s = rt::screen();
    // This colour differs from the filled rows, so the attributes show which cells the child
    // wrote.
    s.set_standard(0x4F);
    s.set_cursor(10, 5);
    EXPECT_EQ(rt::run("ECHO hello", 0), 0);
    EXPECT_EQ(text(10, 5, 5), "hello");
    EXPECT_EQ(s.attr(10, 5), 0x4F);
    // Column 14 is the last letter of "hello", so the colour holds for the whole word.
    EXPECT_EQ(s.attr(14, 5), 0x4F);
    // What the program left elsewhere stays, colours included.
    EXPECT_EQ(text(0, 5, 5), "ROW05");
    EXPECT_EQ(s.attr(0, 5), 0x1E);
    EXPECT_EQ(text(0, 0, 5), "ROW00");
    EXPECT_EQ(text(0, 24, 5), "ROW24");
    EXPECT_EQ(s.attr(0, 24), 0x1E);
    // The line ended: the cursor is at the start of the next row.
    EXPECT_EQ(s.cursor_row(), 6);
    EXPECT_EQ(s.cursor_col(), 0);
    EXPECT_EQ(s.standard(), 0x4F);  // the program's colour is its own
}

TEST_F(RunTest, ThirtyLinesScrollTheScreenUp) {
    // With echo on, the command lines would take rows of their own and the count below would not
    // hold.
    std::string bat = "@ECHO OFF\r\n";
    for (int i = 1; i <= 30; ++i) bat += "ECHO L" + std::to_string(100 + i) + "\r\n";
    write("LINES.BAT", bat);
    fill_rows(0x07);
    rt::screen().set_cursor(0, 20);
    EXPECT_EQ(rt::run("LINES", 0), 0);
    // 30 lines from row 20: the last one ends on row 23 with the cursor on the last row.
    EXPECT_EQ(text(0, 23, 4), "L130");
    // Thirty lines from row 20 would leave the cursor on row 50, so the screen scrolls by 26. Line
    // i then stands on row i - 7: L107 on row 0 and L130 on row 23.
    EXPECT_EQ(text(0, 0, 4), "L107");
    EXPECT_EQ(rt::screen().cursor_row(), 24);
    // The rows filled beforehand start with R, so an L on each of these rows shows that they have
    // all been pushed out.
    for (int r = 0; r < 24; ++r) EXPECT_EQ(text(0, r, 3).substr(0, 1), "L") << r;
}

TEST_F(RunTest, ExitCodesAreKept) {
    write("fail", "#!/bin/sh\nexit 3\n", true);
    // A child killed by a signal has no exit code of its own, so only a value other than 0 is
    // asked for.
    write("killed", "#!/bin/sh\nkill -9 $$\n", true);
    // The command is given in capitals and still finds the host file in small letters. The second
    // argument comes back as the swap flag.
    EXPECT_EQ(rt::run("FAIL", 1), 3);
    EXPECT_EQ(rt::last_run_exit_code(), 3);
    EXPECT_EQ(rt::last_run_swap_flag(), 1);
    EXPECT_EQ(rt::run("ECHO ok", 0), 0);
    // The success replaces the 3 of the earlier run.
    EXPECT_EQ(rt::last_run_exit_code(), 0);
    EXPECT_NE(rt::run("KILLED", 0), 0);
    EXPECT_NE(rt::run("NOSUCHPROGRAM", 0), 0);
    EXPECT_TRUE(on_screen("Bad command or file name"));
}

TEST_F(RunTest, TheChildStartsInTheDosDirectoryAndItsCdStays) {
    fs::create_directories(root + "/work/sub");
    write("work/where", "#!/bin/sh\npwd\n", true);
    ASSERT_TRUE(rt::dos::change_dir("C:\\WORK"));
    rt::screen().set_cursor(0, 0);
    EXPECT_EQ(rt::run("WHERE", 0), 0);
    // The script prints the host's path, so it is compared with the host directory behind C:\WORK.
    // The 5 is the length of "/work".
    EXPECT_EQ(rt::screen().row_text(0).substr(0, root.size() + 5), root + "/work");
    // The directory changes inside a child process, yet the program's own DOS directory has to
    // follow it.
    EXPECT_EQ(rt::run("CD SUB", 0), 0);
    EXPECT_EQ(rt::dos::current_path(), "C:\\WORK\\SUB");
    // Naming the drive that is already current must not go back to its root.
    EXPECT_EQ(rt::run("C:", 0), 0);
    EXPECT_EQ(rt::dos::current_path(), "C:\\WORK\\SUB");
}

TEST_F(RunTest, KeysTypedMeanwhileGoToTheChild) {
    fs::create_directories(root + "/sub");
    keys({});
    // Text added this way is there for the child to read while it runs, unlike scripted keys,
    // which wait for the program itself. The interpreter has to read both lines, since only "exit"
    // ends it.
    con->add_text("cd sub\r");
    con->add_text("exit\r");
    rt::screen().set_cursor(0, 0);
    EXPECT_EQ(rt::run("COMMAND", 1), 0);
    EXPECT_EQ(rt::dos::current_path(), "C:\\SUB");
    EXPECT_EQ(con->keys_left(), 0u);
    EXPECT_TRUE(on_screen("cd sub"));  // echoed by the child's terminal
}

TEST_F(RunTest, KeysOfTheProgramsOwnWaitsAreNotTakenByAQuickChild) {
    keys({'x'});
    EXPECT_EQ(rt::run("ECHO quick", 0), 0);
    // The x is still there for the program's next wait.
    EXPECT_EQ(con->keys_left(), 1u);
}

TEST_F(RunTest, ColoursAndCharactersComeBackAsDosCells) {
    // red on blue, then the default colour, bold green (bright), reverse, a box line.
    write("paint", "#!/bin/sh\nprintf '\\033[31;44mA\\033[0mB\\033[1;32mC\\033[0;7mD\\033[0m\\342\\224\\200\\342\\225\\220\\342\\230\\272Z'\n", true);
    rt::screen().set_standard(0x1F);
    rt::screen().set_cursor(0, 3);
    EXPECT_EQ(rt::run("PAINT", 0), 0);
    rt::Screen& s = rt::screen();
    // Each box or symbol character arrives as three UTF-8 bytes but fills one cell, so seven cells
    // hold A to D and three characters. The Z after them is not read.
    EXPECT_EQ(text(0, 3, 7), "ABCD\xC4\xCD\x01");
    EXPECT_EQ(s.attr(0, 3), 0x14);  // DOS red 4 on DOS blue 1
    EXPECT_EQ(s.attr(1, 3), 0x1F);  // the default is the program's colour
    // Only the foreground half is compared: green 2 plus the bright bit 8 gives 0x0A.
    EXPECT_EQ(s.attr(2, 3) & 0x0F, 0x0A);
    // Reverse swaps the halves of the default colour, so 0x1F becomes 0xF1.
    EXPECT_EQ(s.attr(3, 3), 0xF1);
}

// The cursor is switched off and away from the corner, so that any default put back after the run
// would show.
TEST_F(RunTest, CursorAndColourAreTheProgramsWhenTheChildWritesNothing) {
    fill_rows(0x3B);
    rt::screen().set_cursor(7, 9);
    rt::screen().cursor_off();
    rt::Grid before = rt::screen().grid();
    EXPECT_EQ(rt::run("REM nothing", 0), 0);
    EXPECT_TRUE(rt::screen().grid() == before);
    EXPECT_EQ(rt::screen().cursor_col(), 7);
    EXPECT_EQ(rt::screen().cursor_row(), 9);
    EXPECT_FALSE(rt::screen().cursor_visible());
}

TEST_F(RunTest, AForeignComspecGetsSlashCAndTheLine) {
    // The script leaves with 9 unless its first argument is /C, so the result 0 below proves the
    // switch was passed. The shift removes it and the rest of the line is echoed in brackets.
    write("shell.sh", "#!/bin/sh\n[ \"$1\" = /C ] || exit 9\nshift\necho \"ran[$*]\"\n", true);
    setenv("COMSPEC", (root + "/shell.sh").c_str(), 1);
    fs::create_directories(root + "/d");
    ASSERT_TRUE(rt::dos::change_dir("C:\\D"));
    rt::screen().set_cursor(0, 0);
    EXPECT_EQ(rt::run("some line", 0), 0);
    EXPECT_EQ(text(0, 0, 14), "ran[some line]");
    EXPECT_EQ(rt::dos::current_path(), "C:\\D");  // it left no state: nothing changes
    // A COMSPEC in DOS form is found through the drive table.
    setenv("COMSPEC", "C:\\SHELL.SH", 1);
    // The DOS name in capitals resolves to the host file in small letters.
    EXPECT_EQ(rt::comspec_host_path(), root + "/shell.sh");
}

TEST_F(RunTest, TheInterpreterBesideTheProgramFileComesFirst) {
    write("comm/kcommand", "#!/bin/sh\necho mine\n", true);
    // The program file is given in DOS form. Its directory, C:\COMM, is where the interpreter is
    // looked for.
    rt::set_program_file("C:\\COMM\\KORVANEX");
    EXPECT_EQ(rt::comspec_host_path(), root + "/comm/kcommand");
    // There is no such directory, so the search has to go on to the next place and not return a
    // path to nothing.
    rt::set_program_file("C:\\ELSEWHERE\\KORVANEX");
    EXPECT_NE(rt::comspec_host_path(), root + "/comm/kcommand");
    EXPECT_FALSE(rt::comspec_host_path().empty());  // the one beside this test program
}

TEST(KeyBytes, BiosKeysBecomeTerminalBytes) {
    struct Case {
        int key;
        // Whether the child has asked for application cursor keys. Up is then sent as ESC O A in
        // place of ESC [ A.
        bool app;
        std::string bytes;
    } cases[] = {
        {'a', false, "a"},
        {rt::K_ENTER, false, "\r"},
        {rt::K_BS, false, "\x7f"},
        {rt::K_ESC, false, "\x1b"},
        {rt::K_TAB, false, "\t"},
        {rt::K_CTRL_C, false, "\x03"},
        {rt::K_UP, false, "\x1b[A"},
        {rt::K_UP, true, "\x1bOA"},
        {rt::K_LEFT, false, "\x1b[D"},
        {rt::K_CTRL_RIGHT, false, "\x1b[1;5C"},
        {rt::K_HOME, false, "\x1b[H"},
        {rt::K_PGDN, false, "\x1b[6~"},
        {rt::K_DEL, false, "\x1b[3~"},
        {rt::K_F1, false, "\x1bOP"},
        {rt::K_F5, false, "\x1b[15~"},
        {rt::K_F10, false, "\x1b[21~"},
        {rt::K_F12, false, "\x1b[24~"},
        {rt::K_ALT_X, false, "\x1bx"},
        {0x82, false, "\xC3\xA9"},  // CP437 e acute goes as UTF-8
        {0, false, ""},
    };
    // The key's name labels a failure, as the bytes themselves are mostly unprintable.
    for (const Case& c : cases) EXPECT_EQ(rt::key_bytes(c.key, c.app), c.bytes) << rt::key_name(c.key);
}

// Terminals number red 1 and blue 4, DOS the other way round, so both halves of an attribute need
// translating: red on blue is 4 in the low half and 1 in the high half, 0x14.
TEST(Colours, DosAndTerminalOrdersMapBothWays) {
    EXPECT_EQ(rt::dos_attr_from_ansi(1, 4), 0x14);   // red on blue
    EXPECT_EQ(rt::dos_attr_from_ansi(11, 0), 0x0E);  // bright yellow is DOS yellow
    // Background 8 is a bright one and sets the top bit of the attribute.
    EXPECT_EQ(rt::dos_attr_from_ansi(7, 8), 0x87);
    // The leading 0 clears whatever was set before, so each sequence stands on its own. Foreground
    // 15 becomes 97 and background 1 becomes 44.
    EXPECT_EQ(rt::sgr_for_attr(0x1F), "\x1b[0;97;44m");
    EXPECT_EQ(rt::sgr_for_attr(0x4E), "\x1b[0;93;41m");
    EXPECT_EQ(rt::cp437_from_child(0x2500), 0xC4);
    EXPECT_EQ(rt::cp437_from_child(0x263A), 0x01);
    // A character that code page 437 lacks still fills a cell, as a question mark.
    EXPECT_EQ(rt::cp437_from_child(0x4E2D), '?');
    EXPECT_EQ(rt::cp437_from_child(0), ' ');
}

}  // namespace
