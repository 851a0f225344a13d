/*
 * Checks how the instruction file is read, from single lines up to whole files and the search for
 * the file itself. ini_interpret() puts one line into the global settings; ini_read() finds the
 * file, splits it into lines, passes on those of its own section and gives a result of 1 or 0. The
 * cases reset the settings first, so an untouched field can be told by its default. Shots stay
 * empty unless a message waited for a key.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "fixture.h"
#include "korvanex/frame/ini.h"

namespace kxtest {
namespace {

using kx::settings;

class IniTest : public FrameTest {};

// The value is fetched through a function because it has to be read after the line was
// interpreted, not when the table is built.
struct LineCase {
    const char* line;
    std::function<std::string()> got;
    std::string want;
};

std::string num(int v) { return std::to_string(v); }

TEST_F(IniTest, InterpretLine) {
    // A reference, so the functions in the table see the live settings after each reset.
    auto& s = settings;
    // The keyword may be in either case and may end a longer word, as MYDIALER sets DIALER, yet
    // DIALFILE must not touch DIALER. The first "=" splits the line, so "arc a =x" keeps its own.
    // A ";" or "#" cuts off the rest: "a#b;c" gives "a". Some values are made upper case (EDITOR,
    // BACKUP_N, SUFFIX) while others, such as DIALER, stay as written. A word where a number
    // belongs gives 0.
    const std::vector<LineCase> cases = {
        {"AGING = 7", [&] { return num(s.AGING); }, "7"},
        {"AGING=-3", [&] { return num(s.AGING); }, "-3"},
        {"AGING=soon", [&] { return num(s.AGING); }, "0"},
        {"EDITOR=qedit /n", [&] { return s.editor_name; }, "QEDIT /N"},
        {"PASSWORD=sec;ret", [&] { return s.PASSWORD; }, "sec"},
        {"PASSWORD=se#cret", [&] { return s.PASSWORD; }, "se"},
        {"PASSWORD=a#b;c", [&] { return s.PASSWORD; }, "a"},
        {"DIRECTORY_LIST=C:\\DIRS", [&] { return s.DIRECTOR; }, "C:\\DIRS"},
        {"DIRECTOR=X", [&] { return s.DIRECTOR; }, "X"},
        {"dialer=ATDT -x", [&] { return s.DIALER; }, "ATDT -x"},
        {"MYDIALER=call", [&] { return s.DIALER; }, "call"},
        {"DIALFILE=WORK.TEL", [&] { return s.DIALFILE + "|" + s.DIALER; }, "WORK.TEL|PLUXO -D"},
        {"MESSAGE=   Gone fishing   ", [&] { return s.MESSAGE; }, "Gone fishing"},
        {"  \tFILE_LIS=sorvik -PATH", [&] { return s.FILE_LIS; }, "sorvik -PATH"},
        {"FILEMASK=*.ZIP", [&] { return s.f_mask; }, "*.ZIP"},
        {"BACKUP_N=old", [&] { return s.BACKUP_N; }, "OLD"},
        {"SUFFIX=zip", [&] { return s.SUFFIX; }, "ZIP"},
        {"MORE=no", [&] { return num(s.MORE); }, "0"},
        {"FORMAT=yes", [&] { return num(s.FORMAT); }, "1"},
        {"LOGGING=Y", [&] { return num(s.LOGGING); }, "1"},
        {"LOGGING=", [&] { return num(s.LOGGING); }, "0"},
        {"FORMATTE=fmt a:", [&] { return s.FORMATTE; }, "fmt a:"},
        {"GATHER=arc a =x", [&] { return s.GATHER; }, "arc a =x"},
        {"VIEW_CON=list", [&] { return s.VIEW_CON; }, "list"},
        {"LISTFILE=FILES.LST", [&] { return s.LISTFILE + "|" + s.LISTING; }, "FILES.LST|"},
        {"restore_=r", [&] { return s.RESTORE_; }, "r"},
        // Ignored without a message: too short, no "=", a comment only.
        {"A", [&] { return s.DIALER + s.f_mask; }, "PLUXO -D*.*"},
        {"NOEQUALS SIGN", [&] { return s.DIALER + s.f_mask; }, "PLUXO -D*.*"},
        {"; AGING=4", [&] { return num(s.AGING); }, "-1"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Goes back to the defaults that the ignored lines are compared with: -1 for AGING, "PLUXO
        // -D" and "*.*".
        kx::reset_settings();
        keys({});
        kx::ini_interpret(c.line);
        EXPECT_EQ(c.got(), c.want);
        EXPECT_TRUE(shots().empty()) << "no key was to be waited for";
    }
}

// The bad line costs one key and one bell, and AGING on the line after it is still taken.
TEST_F(IniTest, UnknownKeywordTellsWaitsAndTheReadingGoesOn) {
    write_file("comm/KORVANEX.INI", "[KORVANEX]\r\nCOLOUR=blue\r\nAGING=5\r\n");
    keys({'k'});
    // The message starts on the row below the cursor, so from row 3 it stands on rows 4 and 5.
    rt::screen().set_cursor(0, 3);
    EXPECT_EQ(kx::ini_read("KORVANEX.INI"), 0);
    ASSERT_EQ(shots().size(), 1u);
    EXPECT_EQ(shots()[0].text(0, 4, 49), "Yikes!  Unknown INI file instruction: COLOUR=blue");
    EXPECT_EQ(shots()[0].text(0, 5, 28), "Press any key to continue...");
    EXPECT_EQ(rt::screen().bells_rung(), 1);
    EXPECT_EQ(settings.AGING, 5);
}

// An aging of -1 and an empty password are the defaults and mean that the file did not set them.
struct FileCase {
    const char* what;
    std::string text;
    int result;
    int aging;
    std::string password;
};

TEST_F(IniTest, ReadFile) {
    // "PASSWORD=" has 9 characters, so with 246 more the line is exactly 255 long. "AGING=11"
    // after it then starts a new line and is obeyed as one.
    const std::string long_pw(246, 'p');
    // The result is 1 in the cases where GATHER or UNARCHIV was read inside the section, otherwise
    // 0. A carriage return, a line feed or a pair of them in either order ends a line. Take care
    // when adding text after "\x1a": a following letter from A to F would be taken into the
    // escape, so "\x1aAGING" would not hold a Ctrl-Z.
    const std::vector<FileCase> cases = {
        {"plain", "[KORVANEX]\r\nAGING=3\r\nGATHER=g -x\r\n", 1, 3, ""},
        {"lower-case header", "; mine\r\n[korvanex]\r\nPASSWORD=pw\r\nUNARCHIV=u\r\n", 1, -1,
         "pw"},
        {"line feeds alone end lines, as host editors write them",
         "[KORVANEX]\nAGING=3\nGATHER=g\n", 1, 3, ""},
        {"LF CR and CR LF mixed", "[KORVANEX]\n\rAGING=8\r\nGATHER=g\n", 1, 8, ""},
        {"header inside a longer line", "  [ my KORVANEX setup ]\rAGING=2\r", 0, 2, ""},
        {"lines before the header are ignored", "AGING=9\r\n[KORVANEX]\r\nPASSWORD=x\r\n", 0,
         -1, "x"},
        {"another section first stops the reading",
         "[OTHER]\r\nAGING=8\r\n[KORVANEX]\r\nAGING=4\r\nGATHER=g\r\n", 0, -1, ""},
        {"the next section ends ours", "[KORVANEX]\r\nAGING=1\r\n[OTHER]\r\nGATHER=g\r\n", 0,
         1, ""},
        {"blank lines and blanks around lines", "[KORVANEX]\r\n\r\n   \r\n  AGING=6  \r\n", 0,
         6, ""},
        {"last line without an end", "[KORVANEX]\r\nAGING=12", 0, 12, ""},
        {"Ctrl-Z in a line ends the file after its text",
         "[KORVANEX]\r\nAGING=4\x1aGATHER=g\r\nPASSWORD=no\r\n", 0, 4, ""},
        {"Ctrl-Z after a line end", "[KORVANEX]\r\nAGING=5\r\n\x1aPASSWORD=no\r\n", 0, 5, ""},
        {"a line feed inside a line splits it", "[KORVANEX]\r\nAGING=7\nAG\r\n", 0, 7, ""},
        {"a line over 255 characters goes on as the next line",
         "[KORVANEX]\r\nPASSWORD=" + long_pw + "AGING=11\r\n", 0, 11, long_pw},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        kx::reset_settings();
        // ini_read() looks first in the directory of the program file, so this must be set after
        // the reset.
        settings.program_file = "C:\\COMM\\KORVANEX";
        keys({});
        write_file("comm/KORVANEX.INI", c.text);
        EXPECT_EQ(kx::ini_read("KORVANEX.INI"), c.result);
        EXPECT_EQ(settings.AGING, c.aging);
        EXPECT_EQ(settings.PASSWORD, c.password);
        EXPECT_TRUE(shots().empty());
    }
}

TEST_F(IniTest, MissingOrEmptyFileGivesZeroQuietly) {
    EXPECT_EQ(kx::ini_read("KORVANEX.INI"), 0);
    write_file("comm/KORVANEX.INI", "");
    EXPECT_EQ(kx::ini_read("KORVANEX.INI"), 0);
    EXPECT_TRUE(shots().empty());
    // Row 24 stays blank: a file that is not there is no error, unlike one that cannot be opened.
    EXPECT_EQ(rt::screen().row_text(24), std::string(80, ' '));
}

// Files are added from the last place searched to the first, so each new one must take over: the
// one in the current directory is given by its bare name, then the one beside the program by its
// full path.
TEST_F(IniTest, LocateTriesTheProgramDirectoryThenTheNameAsGiven) {
    fs::create_directories(host("work"));
    ASSERT_TRUE(rt::dos::change_dir("C:\\WORK"));
    EXPECT_EQ(kx::ini_locate("KORVANEX.INI"), "korvanex.INI");
    write_file("work/KORVANEX.INI", "x");
    EXPECT_EQ(kx::ini_locate("KORVANEX.INI"), "KORVANEX.INI");
    write_file("comm/KORVANEX.INI", "x");
    EXPECT_EQ(kx::ini_locate("KORVANEX.INI"), "C:\\COMM\\KORVANEX.INI");
}

TEST_F(IniTest, UnopenableFileIsToldOnRow24) {
    write_file("comm/KORVANEX.INI", "[KORVANEX]\r\nAGING=3\r\n");
    fs::permissions(host("comm/KORVANEX.INI"), fs::perms::none);
    // Gives one bool instead of using test macros, because the child process can report only
    // through its exit status. AGING must still be -1, which shows that nothing was read.
    auto attempt = [&] {
        // The message fills columns 0 to 78: 5 blanks, 16 characters of text, 20 of path and 38
        // blanks. The '#' in column 79 must survive.
        rt::screen().write_at(0, 24, std::string(80, '#'));
        int got = kx::ini_read("KORVANEX.INI");
        return got == 0 &&
               rt::screen().row_text(24) ==
                   "     Unable to open  C:\\COMM\\KORVANEX.INI" + std::string(38, ' ') + "#" &&
               settings.AGING == -1;
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(attempt()) << rt::screen().row_text(24);
        return;
    }
    // Root opens any file: an ordinary user makes the attempt instead, in a child.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    // The user is changed in a child since a process that has given up root cannot take it back,
    // and the other tests go on in this one.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first: after setuid() the process would no longer have the right to
        // change it.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        // _exit() leaves at once, so the child does not run the exit handlers or flush the output
        // buffers it copied from the parent.
        _exit(attempt() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status to look at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong result, 2: no ordinary user to become";
}

}  // namespace
}  // namespace kxtest
