// The File menu's Edit step and the single-file pick list it uses.
#include "korvanex/frame/edit_step.h"
#include "korvanex/selection/filepick.h"
#include "tests/dos/dos_fixture.h"

namespace kxtest {
namespace {

// The comm directory gets sixteen files, of which four (A.TXT, E.DOC, O.BAT, README) survive the
// pick list's extension filter. The tests count Down keys against those four in name order, so
// another listable file here would shift their picks.
class FilePick : public DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        for (const char* n : {"a.txt", "b.exe", "c.dbf", "d.zip", "e.doc", "readme", "f.com", "g.obj", "h.fdx",
                              "i.dbt", "j.ndx", "k.ntx", "l.lzh", "m.arc", "n.wks", "o.bat"})
            write_file(std::string("comm/") + n, "x");
        // A directory with a listable extension: only its being a directory can keep it out of the
        // list.
        fs::create_directories(host("comm/sub.txt"));
    }
};

TEST_F(FilePick, ProgramsDatabasesAndArchivesAreLeftOutBelowNone) {
    keys({rt::K_ESC});
    EXPECT_EQ(kx::pick_one_file("*.*"), "");
    ASSERT_EQ(shots().size(), 1u);
    const auto& s = shots()[0];
    EXPECT_EQ(s.text(31, 1, 19), "   0 NONE          ");
    EXPECT_EQ(s.text(31, 2, 19), "   1 A.TXT         ");
    EXPECT_EQ(s.text(31, 3, 19), "   2 E.DOC         ");
    EXPECT_EQ(s.text(31, 4, 19), "   3 O.BAT         ");
    EXPECT_EQ(s.text(31, 5, 19), "   4 README        ");
    // The row after README is blank, which proves that SUB.TXT and the twelve filtered files left
    // no entry behind.
    EXPECT_EQ(s.text(31, 6, 19), std::string(19, ' '));
    EXPECT_EQ(s.text(33, 22, 14), "[    4 files ]");
    EXPECT_EQ(s.text(34, 0, 13), " Pick a File ");
    EXPECT_EQ(s.text(30, 0, 1), "\xC9");
    EXPECT_EQ(s.attr(30, 0), kx::colour(kx::C_BORDERS));
    EXPECT_EQ(s.attr(31, 1), kx::colour(kx::C_ENHANCED));
    EXPECT_EQ(s.attr(31, 2), kx::colour(kx::C_OTHERS));
    // Right and bottom shadow.
    EXPECT_EQ(s.attr(52, 5), s.attr(52, 5) & 0x07);
    EXPECT_EQ(rt::screen().text(30, 0, 1), " ");  // restored
}

TEST_F(FilePick, TheChosenNameOrNothing) {
    keys({rt::K_DOWN, rt::K_ENTER});
    EXPECT_EQ(kx::pick_one_file("*.*"), "A.TXT");
    // The list opens with NONE lit, so Enter alone gives the same empty result as Esc.
    keys({rt::K_ENTER});
    EXPECT_EQ(kx::pick_one_file("*.*"), "");  // NONE
    keys({rt::K_END, rt::K_ENTER});
    EXPECT_EQ(kx::pick_one_file("*.DOC"), "E.DOC");
    // A mask that matches nothing becomes *.*.
    keys({rt::K_DOWN, rt::K_DOWN, rt::K_ENTER});
    // From NONE, two Downs reach E.DOC only in the full list: A.TXT is 1 and E.DOC is 2.
    EXPECT_EQ(kx::pick_one_file("*.XYZ"), "E.DOC");
}

TEST_F(FilePick, NoQualifyingFileShowsNothing) {
    fs::remove_all(host("comm"));
    fs::create_directories(host("comm"));
    write_file("comm/only.exe", "x");
    keys({});
    // The marker sits where the list's top left corner would be drawn, so even a frame put up for
    // a moment and not restored would show.
    rt::screen().write_at(30, 0, "keep");
    EXPECT_EQ(kx::pick_one_file("*.*"), "");
    // A snapshot is taken per key read, so an empty record means the call returned without waiting
    // for a key.
    EXPECT_TRUE(shots().empty());
    EXPECT_EQ(rt::screen().text(30, 0, 4), "keep");
}

// Runs the edit step against a shell script that stands in for the editor. Call editor() after
// SetUp, which would otherwise put the editor name back to EDIT and save PATH too late.
class EditStep : public DosTest {
protected:
    // An editor on the drive that logs its arguments and may change the file it is given.
    void editor(const std::string& body) {
        // The arguments are logged before the body runs, so a body that changes or deletes "$1"
        // still leaves its log line.
        write_exec("bin/myed", "#!/bin/sh\necho \"$@\" >> '" + host("edits.log").string() + "'\n" + body);
        setenv("PATH", (host("bin").string() + ":" + old_path_).c_str(), 1);
        // The setting is upper case while the script is bin/myed, so these tests also rely on the
        // program being found whatever its case.
        kx::settings.editor_name = "MYED";
    }
    void SetUp() override {
        DosTest::SetUp();
        // PATH is copied into a string because a later setenv can invalidate the pointer getenv
        // returned.
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        DosTest::TearDown();
    }
    std::string old_path_;
};

TEST_F(EditStep, TheEditorRunsOnThePickedFileWithTheScreenBackAfter) {
    write_file("comm/notes.txt", "x");
    editor("printf 'EDITING'\n");
    rt::screen().write_at(0, 10, "MAIN SCREEN");
    keys({rt::K_DOWN, rt::K_ENTER});
    kx::edit_step();
    std::string log = read_file("edits.log");
    EXPECT_EQ(log, host("comm/notes.txt").string() + "\n");  // the host file itself
    EXPECT_EQ(rt::screen().text(0, 10, 11), "MAIN SCREEN");
    EXPECT_EQ(rt::last_run_swap_flag(), 1);
    EXPECT_TRUE(exists("comm/KORVANEX.CFG"));  // saved before the run
}

// Two separate reasons for not running: NONE picked with an editor set, then a file picked with no
// editor name. The script only appends to its log, so one check at the end covers both.
TEST_F(EditStep, NoneOrNoEditorRunsNothing) {
    write_file("comm/notes.txt", "x");
    editor("");
    keys({rt::K_ENTER});
    kx::edit_step();
    kx::settings.editor_name = "";
    keys({rt::K_DOWN, rt::K_ENTER});
    kx::edit_step();
    EXPECT_FALSE(exists("edits.log"));
}

TEST_F(EditStep, EditingTheInstructionFileReadsItAgain) {
    write_file("comm/KORVANEX.INI", "[KORVANEX]\r\nGATHER=gather -show \r\n");
    // The added line falls under the section already in the file, so DIALER can become NEWDIAL
    // only if the file is read again after the editor ends.
    editor("printf 'DIALER=NEWDIAL\\r\\n' >> \"$1\"\n");
    int bells = rt::screen().bells_rung();
    keys({rt::K_DOWN, rt::K_ENTER});
    kx::edit_step();
    EXPECT_EQ(kx::settings.DIALER, "NEWDIAL");
    EXPECT_EQ(rt::screen().bells_rung(), bells);
}

TEST_F(EditStep, AnInstructionFileThatCannotBeReadAfterTheEditRingsTheBell) {
    write_file("comm/KORVANEX.INI", "[KORVANEX]\r\nGATHER=gather -show \r\n");
    // The editor deletes the file it was given, so the reading that follows the edit must fail.
    editor("rm -f \"$1\"\n");
    int bells = rt::screen().bells_rung();
    keys({rt::K_DOWN, rt::K_ENTER});
    kx::edit_step();
    EXPECT_GT(rt::screen().bells_rung(), bells);
}

}  // namespace
}  // namespace kxtest
