// The DOS menu: its bar, running commands, the command history and the directory listing.
#include "runtime/clock/clock.h"
#include "tests/dos/dos_fixture.h"

namespace kxtest {
namespace {

// Relative to the temporary drive's root, the form that write_file, read_file, exists and host()
// take.
const std::string kHis = "comm/korvanex.HIS";
// Searched for as an exact piece of a screen row, so the two blanks between the sentences matter.
const std::string kDamaged = "The menu history file is damaged.  Tap ESCape.";

// Scripts whole sessions as key codes: any() types one command, cat() joins the pieces in order
// and menu() plays them. The keys must match what the menu asks for one by one, since a prompt
// more or less shifts the meaning of every key after it.
class DosMenu : public DosTest {
protected:
    // Opens the DOS menu with these keys; Esc at the end leaves it.
    void menu(const std::vector<int>& k) {
        auto& c = keys(k);
        c.add_keys({rt::K_ESC});
        kx::dos_menu();
    }
    // 'a', the command and Enter, as typed at the "Any" prompt.
    static std::vector<int> any(const std::string& cmd) {
        std::vector<int> k{'a'};
        // Without the cast, a character above 127 could become a negative key code where char is
        // signed.
        for (char ch : cmd) k.push_back(static_cast<unsigned char>(ch));
        k.push_back(rt::K_ENTER);
        return k;
    }
    static std::vector<int> cat(std::vector<std::vector<int>> parts) {
        std::vector<int> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
};

TEST_F(DosMenu, TheBarAndItsItemMessagesOnColourAndMonochrome) {
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "monochrome");
        keys({rt::K_RIGHT, rt::K_ESC});
        con_->set_colour_display(colour);
        kx::colour_defaults();
        kx::dos_menu();
        // One snapshot for Right and one for Esc: the first shows Any lit, the second Dir. The
        // same count on the second pass needs keys() to start a new record.
        ASSERT_EQ(shots().size(), 2u);
        const auto& s = shots()[0];
        // Each item starts two columns after the one before it ends: Any at 5 is three long, so
        // Dir is at 10, and Shell at 15 is five long, so Browse is at 22.
        for (auto [col, text] : {std::pair{5, "Any"}, {10, "Dir"}, {15, "Shell"}, {22, "Browse"}, {30, "Cls"},
                                 {35, "Exit"}, {41, "Quit"}, {47, "Help"}})
            EXPECT_EQ(s.text(col, 23, static_cast<int>(std::string(text).size())), text);
        EXPECT_EQ(s.text(9, 24, 37), " Swap to disk and run other software ");
        EXPECT_EQ(s.attr(9, 24), kx::colour(kx::C_SET3));
        EXPECT_EQ(shots()[1].text(14, 24, 31), " Get a local Directory listing ");
        EXPECT_EQ(s.attr(5, 23), kx::colour(kx::C_ENHANCED));  // the lit item
        // On monochrome the two bar rows differ: the message row is filled with blanks, the item
        // row with a line character.
        const char fill = colour ? '\xB2' : ' ';
        EXPECT_EQ(s.text(4, 24, 1), std::string(1, fill));
        EXPECT_EQ(s.text(73, 24, 1), std::string(1, fill));
        EXPECT_EQ(s.text(0, 23, 1), colour ? "\xB2" : "\xC4");
        EXPECT_EQ(s.text(60, 23, 1), colour ? "\xB2" : "\xC4");
    }
}

TEST_F(DosMenu, WaitIsTakenOutAndPausesTheHistoryKeepsIt) {
    logging_comspec();
    menu(cat({any("DIR WAIT"), {'x'}}));
    EXPECT_EQ(runs(), (std::vector<std::string>{"DIR"}));
    // The key after the run was read by the platform's prompt, at the bottom right.
    int at = -1;
    // The command holds no small x, so the only match is the key that answered the pause.
    for (size_t i = 0; i < shots().size(); ++i)
        if (shots()[i].key == 'x') at = static_cast<int>(i);
    ASSERT_GE(at, 0);
    // The prompt starts in the last column of row 23, so its first letter stands alone there and
    // the rest wraps to row 24.
    EXPECT_EQ(shots()[at].text(79, 23, 1), "P");
    EXPECT_EQ(shots()[at].text(0, 24, 27), "ress any key to continue...");
    EXPECT_EQ(shots()[at].text(0, 0, 36), "Swapping to disk.  Please stand by. ");
    EXPECT_EQ(shots()[at].text(0, 1, 18), "Will now run [DIR]");
    // Rows 0 and 1 are the menu's own messages; this one is the echo of the COMSPEC script, so
    // output starts right below them.
    EXPECT_EQ(shots()[at].text(0, 2, 5), "[DIR]");
    std::string his = read_file(kHis);
    // Ten characters are the CR LF and the eight of "DIR WAIT": the history stores the line as
    // typed, while the run got only "DIR".
    EXPECT_EQ(his.substr(his.size() - 10), "\r\nDIR WAIT");
}

TEST_F(DosMenu, BatchFilesAndChkdskInAnyCaseGoThroughCommandCom) {
    logging_comspec();
    menu(cat({any("chkdsk c:"), any("ChkDsk"), any("send.bat"), any("dir"), any("tidy wait")}));
    // The wrapped lines end in a blank and the plain ones do not, and the log keeps it. The name
    // keeps the case it was typed in, and a small "wait" is taken out as well.
    EXPECT_EQ(runs(), (std::vector<std::string>{"command.com /c chkdsk c: ", "command.com /c ChkDsk ",
                                                "command.com /c send.bat ", "dir", "tidy"}));
}

TEST_F(DosMenu, TheHistoryPickListOfANewFileShowsItsHeaderAndRunsNoComment) {
    logging_comspec();
    // A new history holds two header lines, both starting with #. Enter picks the first and Down,
    // Enter the second, so each one is shown to be refused.
    menu(cat({any("!"), {rt::K_ENTER}, any("!"), {rt::K_DOWN, rt::K_ENTER}}));
    EXPECT_TRUE(runs().empty());
    // The pick list as it was when the first Enter was pressed.
    const rt::HeadlessConsole::Snapshot* list = nullptr;
    for (const auto& s : shots())
        if (s.text(10, 0, 17) == " Command History ") {
            list = &s;
            break;
        }
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(1, 1, 30), "# Menu Command History setup: ");
    // The header's fixed part is 30 characters from column 1, so the time follows at 31.
    EXPECT_EQ(list->text(31, 1, 8), rt::time_text());
    EXPECT_EQ(list->text(1, 2, 10), "#  WAIT wa");
    EXPECT_EQ(list->text(32, 0, 16), " Pick a command ");
    // Both lines in the list are comments, and the count leaves them out.
    EXPECT_EQ(list->text(55, 0, 14), "    0 entries ");
    EXPECT_EQ(list->text(0, 0, 1), "\xC9");
    EXPECT_EQ(list->text(1, 22, 9), "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB9");
    EXPECT_NE(list->row_text(22).find("Use PgDn, PgUp, the arrow keys, Press ESCape to Quit   \xCC"), std::string::npos);
    EXPECT_EQ(list->attr(1, 1), kx::colour(kx::C_ENHANCED));
    EXPECT_EQ(list->attr(1, 2), kx::colour(kx::C_STANDARD));
    EXPECT_EQ(list->attr(40, 0), kx::colour(kx::C_OTHERS));
    // Nothing was run: the new file holds just its header.
    std::string his = read_file(kHis);
    EXPECT_EQ(his.find("# Menu Command History setup: "), 0u);
    EXPECT_NE(his.find("\r\n#  WAIT waits as in 'DIR WAIT'.  COMMAND shells.  !e edits history."), std::string::npos);
    // Lines are separated by CR LF, not ended by it, so the last one has nothing after it. The
    // checks of the file's last characters depend on this.
    EXPECT_NE(his.back(), '\n');
}

TEST_F(DosMenu, APickedCommandRunsAndIsEditedFirstWithBangE) {
    logging_comspec();
    write_file(kHis, "# old\r\nECHO one\r\nECHO two");
    for (const char* bang : {"!", "!e", "!E"}) {
        SCOPED_TRACE(bang);
        // The script appends to its log, so it is removed to let each pass see its own run only.
        std::remove(host("runs.log").c_str());
        // Two Downs from "# old" reach "ECHO two" on every pass, because runs are added at the end
        // and leave the earlier rows in place.
        std::vector<int> k = cat({any(bang), {rt::K_DOWN, rt::K_DOWN, rt::K_ENTER}});
        // With !e the picked command opens for editing: End goes behind its last character, and
        // the blank and X make it "ECHO two X".
        if (std::string(bang) != "!") k = cat({k, {rt::K_END}, std::vector<int>{' ', 'X', rt::K_ENTER}});
        menu(k);
        EXPECT_EQ(runs(), (std::vector<std::string>{std::string(bang) == "!" ? "ECHO two" : "ECHO two X"}));
        if (std::string(bang) != "!") {
            EXPECT_GE(shots_showing(" Edit the command "), 1);
        }
    }
    // Each run was added to the file; the older lines stay as they were.
    EXPECT_EQ(read_file(kHis), "# old\r\nECHO one\r\nECHO two\r\nECHO two\r\nECHO two X\r\nECHO two X");
}

TEST_F(DosMenu, EscAtThePromptInTheListOrInTheEditRunsNothing) {
    logging_comspec();
    write_file(kHis, "ECHO one");
    // Four ways to back out: Esc while typing, Esc in the list, Enter on an empty prompt, and Esc
    // in the edit after a change. The unchanged file shows that none of them is recorded either.
    menu(cat({{'a', 'D', 'I', 'R', rt::K_ESC}, any("!"), {rt::K_ESC}, any(""),
              any("!e"), {rt::K_ENTER, 'X', rt::K_ESC}}));
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(read_file(kHis), "ECHO one");
}

TEST_F(DosMenu, ALongHistoryLineIsCutTo76WhenLoaded) {
    logging_comspec();
    // 95 characters: five for "ECHO " and ninety of y.
    std::string longcmd = "ECHO " + std::string(90, 'y');
    menu(any(longcmd));
    EXPECT_EQ(runs().back(), longcmd);  // run whole the first time
    // The file was new, so its two header lines come first and two Downs reach the long command.
    // This second session loads it from the file, where the cut to 76 leaves "ECHO " and 71 of y.
    menu(cat({any("!"), {rt::K_DOWN, rt::K_DOWN, rt::K_ENTER}}));
    EXPECT_EQ(runs().back(), longcmd.substr(0, 76));
}

TEST_F(DosMenu, HistoryLinesEndAtCrLfCrOrABareLf) {
    logging_comspec();
    // A file written by a host editor: its lines are not run together and cut to 76.
    write_file(kHis, "ECHO one\nECHO two\r\nECHO three\rECHO four\n");
    menu(cat({any("!"), {rt::K_DOWN, rt::K_ENTER}}));
    EXPECT_EQ(runs(), (std::vector<std::string>{"ECHO two"}));
    // The four kinds of line end give four entries, and the final LF adds no empty fifth. Saving
    // writes CR LF throughout, then the command that ran.
    EXPECT_EQ(read_file(kHis), "ECHO one\r\nECHO two\r\nECHO three\r\nECHO four\r\nECHO two");
}

TEST_F(DosMenu, SavingTrimsLaterLinesAndSkipsEmptyOnes) {
    logging_comspec();
    write_file(kHis, "  first  \r\n   \r\n  second  ");
    menu(any("ECHO new"));
    // The first line keeps its blanks, the line of blanks only is dropped and "  second  " is
    // trimmed.
    EXPECT_EQ(read_file(kHis), "  first  \r\nsecond\r\nECHO new");
}

TEST_F(DosMenu, LeavingWithoutACommandLeavesTheFileUntouched) {
    // A save leaves no line end after the last line, so the CR LF and the DOS end-of-file byte
    // here would not survive a rewrite unnoticed.
    const std::string bytes = "# mine\r\nDIR\r\n\x1A";
    write_file(kHis, bytes);
    menu({'d', 'c', rt::K_RIGHT, 'e'});
    EXPECT_EQ(read_file(kHis), bytes);
}

TEST_F(DosMenu, ANewHistoryNeedsRoomForItsHeader) {
    struct Case {
        uint64_t free;
        bool header;
    } cases[] = {{2048, false}, {2049, true}};
    // The header needs more than 2048 bytes free: at exactly 2048 the file is created but stays
    // empty and is then reported as damaged, at 2049 it gets its header.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free);
        std::remove(host(kHis).c_str());
        // The probe holds c by reference, so it must not be called after this pass of the loop.
        kx::set_free_space_probe([&](int) { return c.free; });
        menu({});
        EXPECT_TRUE(exists(kHis));
        EXPECT_EQ(read_file(kHis).empty(), !c.header);
        EXPECT_EQ(shots_showing(kDamaged), c.header ? 0 : 1);
    }
    // Short of room the history still works, starting empty: a command run is kept.
    std::remove(host(kHis).c_str());
    kx::set_free_space_probe([](int) -> uint64_t { return 100; });
    logging_comspec();
    menu(cat({{rt::K_ESC}, any("ECHO kept")}));  // the box takes a key first
    // The command is the whole file: no header is added later, and no CR LF stands before a first
    // line.
    EXPECT_EQ(read_file(kHis), "ECHO kept");
}

TEST_F(DosMenu, AnUnreadableHistoryIsReportedAndNotWrittenOver) {
    logging_comspec();
    // A history that cannot be opened: a directory stands where the file should be (a file
    // without read permission does the same, except to root).
    fs::create_directories(host(kHis));
    write_file(kHis + "/inside", "x");
    // The first Esc answers the damage message before the menu gets a key, and the second ends the
    // "!" attempt. The typed command must still run without a usable history.
    menu(cat({{rt::K_ESC}, any("!"), {rt::K_ESC}, any("ECHO run")}));
    EXPECT_EQ(shots_showing(kDamaged), 1);
    EXPECT_EQ(shots_showing("History file problem.  Tap ESCape to continue"), 1);
    EXPECT_EQ(runs(), (std::vector<std::string>{"ECHO run"}));
    EXPECT_TRUE(fs::is_directory(host(kHis)));
    EXPECT_EQ(read_file(kHis + "/inside"), "x");
}

TEST_F(DosMenu, QuitSavesTheHistoryAndEndsTheProgram) {
    logging_comspec();
    // Uses keys() directly, because q ends the session by an exception and the Esc that menu()
    // adds would never be read.
    keys(cat({any("ECHO bye"), {'q'}}));
    EXPECT_THROW(kx::dos_menu(), ProgramEnded);
    EXPECT_EQ(read_file(kHis).substr(read_file(kHis).size() - 10), "\r\nECHO bye");
}

TEST_F(DosMenu, ShellGivesTheInterpretersPromptAndItsCdStays) {
    write_file("comm/here.txt", "");
    // No logging_comspec() here: SetUp leaves COMSPEC unset, so the shell is the built-in
    // interpreter and reads its lines from the same scripted keys.
    keys({'s'});
    con_->add_text("cd ..\r");
    con_->add_text("exit\r");
    con_->add_keys({rt::K_ESC});
    kx::dos_menu();
    EXPECT_EQ(rt::dos::current_path(), "C:\\");
    // No key is left over, so "exit" returned to the menu and the last Esc closed it.
    EXPECT_EQ(con_->keys_left(), 0u);
    EXPECT_GE(shots_showing(" Please type EXIT to return to KORVANEX"), 1);
    // The prompt the user typed at.
    EXPECT_GE(shots_showing("C:\\COMM>"), 1);
}

TEST_F(DosMenu, EchoWithWaitThroughTheRealInterpreter) {
    menu(cat({any("echo hello WAIT"), {'x'}}));
    int seen = 0;
    for (const auto& s : shots())
        if (s.key == 'x') {
            ++seen;
            EXPECT_EQ(s.text(0, 2, 5), "hello");
            EXPECT_EQ(s.text(79, 23, 1), "P");
        }
    // Guards the loop above, whose checks would pass unseen if no snapshot had the x key.
    EXPECT_EQ(seen, 1);
}

TEST_F(DosMenu, ClsClearsAboveTheBar) {
    // Row 3 lies in the area above the bar. The first snapshot is taken as c is read and the
    // second as Esc is read, after the clearing.
    rt::screen().write_at(0, 3, "junk");
    menu({'c'});
    // The snapshot after Cls: rows 0 to 22 are blank.
    ASSERT_GE(shots().size(), 2u);
    EXPECT_EQ(shots()[1].text(0, 3, 4), "    ");
}

// Calls the listing directly, without the menu, so the results are read from the live screen and
// not from snapshots.
class Listing : public DosTest {};

TEST_F(Listing, FiveNamesARowThenTheCountInTheWarningsColour) {
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"}) write_file(std::string("comm/") + n, "");
    fs::create_directories(host("comm/sub"));
    rt::screen().clear_screen();
    kx::local_dir_listing("*.*", 0x3F);
    rt::Screen& s = rt::screen();
    // "." and ".." first, in DOS name order, then the files and the directory.
    EXPECT_EQ(s.row_text(0).substr(0, 75),
              std::string(".\\             ..\\            A.TXT          B.TXT          C.TXT          "));
    EXPECT_EQ(s.row_text(1).substr(0, 45), std::string("D.TXT          E.TXT          F.TXT          "));
    EXPECT_EQ(s.text(45, 1, 15), "SUB\\           ");
    // The count takes in directories: ".", "..", six files and SUB make nine. At five names a row
    // of 15 columns each, they fill row 0 and four places of row 1.
    EXPECT_EQ(s.text(0, 2, 11), "9 files.   ");
    EXPECT_EQ(s.attr(0, 2), kx::colour(kx::C_WARNINGS));
    // The last column has the colour too, so it covers the row to its right edge and not just the
    // text.
    EXPECT_EQ(s.attr(79, 2), kx::colour(kx::C_WARNINGS));
    EXPECT_EQ(s.attr(0, 1), kx::colour(kx::C_STANDARD));
}

TEST_F(Listing, MasksThatMatchNothingBeep) {
    write_file("comm/a.txt", "");
    rt::screen().write_at(0, 0, "keep");
    int bells = rt::screen().bells_rung();
    // The first mask fails, so the listing stops with one beep before it reaches *.TXT, which
    // would have matched.
    kx::local_dir_listing("*.ZZZ *.TXT", 0x3F);
    EXPECT_EQ(rt::screen().bells_rung(), bells + 1);
    EXPECT_EQ(rt::screen().text(0, 0, 4), "keep");  // nothing listed
    // A.TXT is listed by the first mask, the second beeps and ends the listing, and the third is
    // not reached, so the count stays at 1 and not 2.
    kx::local_dir_listing("*.TXT *.ZZZ *.TXT", 0x3F);
    EXPECT_EQ(rt::screen().bells_rung(), bells + 2);
    EXPECT_EQ(rt::screen().text(0, 0, 5), "A.TXT");
    EXPECT_EQ(rt::screen().text(0, 1, 9), "1 files. ");  // the listing ended at the beeping mask
}

}  // namespace
}  // namespace kxtest
