// The walk over a small tree, the exports and the import, each compared with the expected
// text line by line.
#include <gtest/gtest.h>

#include "runtime/keys/keys.h"
#include "sorvik_fixture.h"
#include "table_rows.h"

namespace {

using Lines = std::vector<std::string>;

// Runs SORVIK command lines on the standard tree and compares the exit code, the captured output,
// the tables and the exported text with what is expected. files() and dirs() read the tables in
// the work directory through table_rows(), sorted by their first field, so the expected lists are
// in key order. Tables and exports stay on disk between runs of one test, and the tests of adding,
// appending and editing build on that. SetUp must call the base first, since build_tree() needs
// the root directory.
class Walk : public SorvikTree {
protected:
    void SetUp() override {
        SorvikTree::SetUp();
        build_tree();
    }
    // The file list as "path size" (and the date where asked), in index order.
    Lines files(bool with_date = false) {
        Lines out;
        for (auto& r : table_rows(host(".work/FILELIST.DBF"))) {
            // Checked before the fields are indexed; a table of another shape fails the test
            // instead of reading past the row.
            if (r.size() != 4) { ADD_FAILURE() << "fields: " << r.size(); return out; }
            std::string l = r[0] + " " + r[1];
            if (with_date) l += " " + r[2];
            // The selected mark is shown just when it is not Y, so the expected lists also check
            // that walked files are marked Y.
            if (r[3] != "Y") l += " selected=" + r[3];
            out.push_back(l);
        }
        return out;
    }
    Lines dirs() {
        Lines out;
        for (auto& r : table_rows(host(".work/DIRECTRY.DBF"))) out.push_back(r.at(0));
        return out;
    }
    // A line ended by a bare LF would not be split here and would fail the comparison.
    Lines export_lines(const std::string& rel) { return lines_of(slurp(rel), "\r\n"); }
};

// The hidden directories and the one without write permission are missing on purpose. The root
// keeps its backslash while the others end without one.
const Lines kTreeDirs = {"C:\\", "C:\\APPS", "C:\\DOS", "C:\\DOS\\SUB"};

TEST_F(Walk, PatternsChooseTheFiles) {
    // The cases share one tree and one set of tables. Without -ADD a run replaces the lists, so no
    // case sees the files of the one before it. An extension with a question mark, as in *.E?E,
    // takes the same files as *.*, while COMEXE takes .COM and .EXE but not the files without an
    // extension.
    const struct {
        const char* tail;
        Lines files;
    } cases[] = {
        {"*.* -QQ",
         {"C:\\APPS\\BIG.DAT 9999", "C:\\APPS\\NEW.EXE 1", "C:\\APPS\\OLD.EXE 1",
          "C:\\DOS\\EDIT.COM 2", "C:\\DOS\\FORMAT.EXE 39", "C:\\DOS\\SUB\\DEEP.EXE 1",
          "C:\\NOEXT 1", "C:\\README.TXT 1", "C:\\RO.EXE 1", "C:\\ROOT.COM 1",
          "C:\\ROOT.EXE 1"}},
        // .EXE and the files without an extension.
        {"*.EXE -QQ",
         {"C:\\APPS\\NEW.EXE 1", "C:\\APPS\\OLD.EXE 1", "C:\\DOS\\FORMAT.EXE 39",
          "C:\\DOS\\SUB\\DEEP.EXE 1", "C:\\NOEXT 1", "C:\\RO.EXE 1", "C:\\ROOT.EXE 1"}},
        {"COMEXE -QQ",
         {"C:\\APPS\\NEW.EXE 1", "C:\\APPS\\OLD.EXE 1", "C:\\DOS\\EDIT.COM 2",
          "C:\\DOS\\FORMAT.EXE 39", "C:\\DOS\\SUB\\DEEP.EXE 1", "C:\\RO.EXE 1",
          "C:\\ROOT.COM 1", "C:\\ROOT.EXE 1"}},
        {"C:*.E?E -QQ",
         {"C:\\APPS\\BIG.DAT 9999", "C:\\APPS\\NEW.EXE 1", "C:\\APPS\\OLD.EXE 1",
          "C:\\DOS\\EDIT.COM 2", "C:\\DOS\\FORMAT.EXE 39", "C:\\DOS\\SUB\\DEEP.EXE 1",
          "C:\\NOEXT 1", "C:\\README.TXT 1", "C:\\RO.EXE 1", "C:\\ROOT.COM 1",
          "C:\\ROOT.EXE 1"}},
        // "-Q -" goes in one cut and leaves "SD", as "-Z -SD" does in the main program's
        // line: a pattern without an extension, so only files without one.
        {"-Q -SD", {"C:\\NOEXT 1"}},
        {"-SD -QQ", {"C:\\APPS\\BIG.DAT 9999", "C:\\APPS\\NEW.EXE 1", "C:\\APPS\\OLD.EXE 1",
                     "C:\\DOS\\EDIT.COM 2", "C:\\DOS\\FORMAT.EXE 39",
                     "C:\\DOS\\SUB\\DEEP.EXE 1", "C:\\NOEXT 1", "C:\\README.TXT 1",
                     "C:\\RO.EXE 1", "C:\\ROOT.COM 1", "C:\\ROOT.EXE 1"}},
    };
    for (const auto& c : cases) {
        RunResult r = run(c.tail);
        EXPECT_EQ(r.code, 0) << c.tail << r.err;
        EXPECT_EQ(files(), c.files) << c.tail;
        EXPECT_EQ(dirs(), kTreeDirs) << c.tail;
        EXPECT_EQ(r.err, "") << c.tail;
    }
}

TEST_F(Walk, KorvanexLineShowsDirectoriesExportsAndEmpties) {
    RunResult r = run("-DIR -QQ -XD -Z -SD");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(lines_of(r.out),
              (Lines{"", "<DIR>C:\\", "<DIR>C:\\APPS", "<DIR>C:\\DOS", "<DIR>C:\\DOS\\SUB"}));
    // The export is written before -Z empties the tables.
    EXPECT_EQ(export_lines(".work/DIRECTRY"), kTreeDirs);
    // The tables are emptied, not deleted: table_rows() reports a failure when it cannot open one.
    // The index files, however, are gone after the run.
    EXPECT_TRUE(dirs().empty());
    EXPECT_TRUE(files().empty());
    EXPECT_FALSE(exists(".work/DIRLIST.FDX"));
    EXPECT_FALSE(exists(".work/FILESNDX.FDX"));
}

TEST_F(Walk, ShowFilesAndBanner) {
    // No -QQ here, so the banner comes before the names. NOEXT is listed because a pattern with a
    // plain extension also takes files without one.
    RunResult r = run("C:\\*.COM -SF");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(lines_of(r.out),
              (Lines{"", "", "       SORVIK   Version 2.8   Compiled August 19, 1994",
                     std::string("       ") + sv::kNotice, "", "C:\\DOS\\EDIT.COM", "C:\\NOEXT",
                     "C:\\ROOT.COM"}));
}

TEST_F(Walk, DateLimitTakesOnlyLaterFiles) {
    RunResult r = run("-DATE06/15/94 -QQ *.EXE");
    EXPECT_EQ(r.code, 0);
    Lines f = files(true);
    // rfind with position 0 can match at the start alone, which makes it a prefix test. Files that
    // were not touched carry the day of the test run, so their full lines cannot be written down
    // here.
    auto has = [&](const std::string& prefix) {
        for (auto& l : f)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    };
    // OLD.EXE is dated on the limit itself and is left out; NEW.EXE, one day later, is taken.
    EXPECT_FALSE(has("C:\\APPS\\OLD.EXE"));
    EXPECT_TRUE(has("C:\\APPS\\NEW.EXE 1 19940616"));
    EXPECT_TRUE(has("C:\\ROOT.EXE"));
    // The seven files that *.EXE finds without a limit, less OLD.EXE.
    EXPECT_EQ(f.size(), 6u);
}

TEST_F(Walk, AddKeepsEarlierFilesButNotEarlierDirectories) {
    ASSERT_EQ(run("C:\\*.COM -QQ").code, 0);
    file("dos/new.com", 10);
    ASSERT_EQ(run("-ADD -QQ COMEXE").code, 0);
    // NOEXT can come from the first run alone, as COMEXE does not match it, and NEW.COM from the
    // second alone. EDIT.COM and ROOT.COM match in both runs but are listed once.
    EXPECT_EQ(files(), (Lines{"C:\\APPS\\NEW.EXE 1", "C:\\APPS\\OLD.EXE 1",
                              "C:\\DOS\\EDIT.COM 2", "C:\\DOS\\FORMAT.EXE 39",
                              "C:\\DOS\\NEW.COM 1", "C:\\DOS\\SUB\\DEEP.EXE 1", "C:\\NOEXT 1",
                              "C:\\RO.EXE 1", "C:\\ROOT.COM 1", "C:\\ROOT.EXE 1"}));
    // The directories would appear twice if the second run had added to them as well.
    EXPECT_EQ(dirs(), kTreeDirs);
}

TEST_F(Walk, LocalTakesTheCurrentDirectoryOnly) {
    RunResult r = run("-LOCAL -QQ -XDN -XFN *.*", "dos");
    EXPECT_EQ(r.code, 0) << r.err;
    // The directory list holds the root although the files come from C:\DOS. DEEP.EXE is missing
    // below because subdirectories are not entered.
    EXPECT_EQ(dirs(), (Lines{"C:\\"}));
    EXPECT_EQ(files(), (Lines{"C:\\DOS\\EDIT.COM 2", "C:\\DOS\\FORMAT.EXE 39"}));
    // The exports land in the directory the run started in.
    EXPECT_EQ(export_lines("dos/DIRECTRY"), (Lines{"C:\\"}));
    EXPECT_EQ(export_lines("dos/FILELIST"),
              (Lines{"C:\\DOS\\EDIT.COM", "C:\\DOS\\FORMAT.EXE"}));
}

TEST_F(Walk, PathWalksRootThenEachEntry) {
    // One good entry, one that does not exist, and one without a drive. The bad entry gives a
    // message, but the walk goes on and the exit code stays 0.
    setenv("PATH", "C:\\APPS;C:\\NOPE;\\DOS\\SUB", 1);
    RunResult r = run("-PATH -QQ -XFN *.*");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines_of(r.out), (Lines{"", "", "PATH:  Unable to change to C:\\NOPE",
                                      "Your PATH is incorrect.  It may be obsolete."}));
    // The root is walked although PATH does not name it, and the directories from PATH are not
    // added to this list.
    EXPECT_EQ(dirs(), (Lines{"C:\\"}));
    // A PATH entry without a drive gets the drive letter in lower case.
    EXPECT_EQ(export_lines(".work/FILELIST"),
              (Lines{"C:\\APPS\\BIG.DAT", "C:\\APPS\\NEW.EXE", "C:\\APPS\\OLD.EXE", "C:\\NOEXT",
                     "C:\\README.TXT", "C:\\RO.EXE", "C:\\ROOT.COM", "C:\\ROOT.EXE",
                     "c:\\DOS\\SUB\\DEEP.EXE"}));
}

TEST_F(Walk, PathEntryOnAnUnmappedDrive) {
    // run() maps just drive C, so Q: fails twice, once for the drive and once for the directory,
    // before the walk goes on to C:\DOS.
    setenv("PATH", "Q:\\TOOLS;C:\\DOS", 1);
    RunResult r = run("-PATH -QQ *.COM");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(lines_of(r.out),
              (Lines{"", "", "PATH: Unable to change drives to Q: ", "", "",
                     "PATH:  Unable to change to Q:\\TOOLS",
                     "Your PATH is incorrect.  It may be obsolete."}));
    EXPECT_EQ(files(), (Lines{"C:\\DOS\\EDIT.COM 2", "C:\\NOEXT 1", "C:\\ROOT.COM 1"}));
}

TEST_F(Walk, ExportsAppendUnlessNew) {
    ASSERT_EQ(run("-QQ -XD -XF *.COM").code, 0);
    ASSERT_EQ(run("-QQ -XD -XF *.COM").code, 0);
    Lines twice = kTreeDirs;
    twice.insert(twice.end(), kTreeDirs.begin(), kTreeDirs.end());
    EXPECT_EQ(export_lines(".work/DIRECTRY"), twice);
    // *.COM finds three files, EDIT.COM, NOEXT and ROOT.COM, and two appended exports make six
    // lines.
    EXPECT_EQ(export_lines(".work/FILELIST").size(), 6u);
    ASSERT_EQ(run("-QQ -XDN *.COM").code, 0);
    EXPECT_EQ(export_lines(".work/DIRECTRY"), kTreeDirs);
    // Compares the raw bytes because lines_of() gives the same result with or without a line end
    // after the last line.
    EXPECT_EQ(slurp(".work/DIRECTRY"), "C:\\\r\nC:\\APPS\r\nC:\\DOS\r\nC:\\DOS\\SUB\r\n");
}

TEST_F(Walk, ImportTakesThePathOfEachLine) {
    file(".work/LIST.TXT", 0);
    // In the first line the path is picked out from between other words, and in the second the
    // blanks inside it are removed. The third has no drive and gets a warning with its line
    // number; the two blank lines are passed over silently. The 0x1A byte ends the text, so the
    // path after it is not imported. The literal is broken there because the hex escape would take
    // in the following e.
    std::ofstream(host(".work/LIST.TXT"), std::ios::binary)
        << "copy c:\\dos\\edit.com a:\r\n"
           "c: \\ tools \\ x.exe\r\n"
           "readme.txt\r\n"
           "\r\n"
           "   \r\n"
           "d:\\games\\doom.exe\r\n"
           "\x1a"
           "e:\\after\\end.exe\r\n";
    RunResult r = run("-IMPORT LIST.TXT -SF -XFN -XDN");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines_of(r.out),
              (Lines{"", "", "       SORVIK   Version 2.8   Compiled August 19, 1994",
                     std::string("       ") + sv::kNotice, "", "C:\\DOS\\EDIT.COM",
                     "C:\\TOOLS\\X.EXE", "Missing drive specifier in input file line          3",
                     "D:\\GAMES\\DOOM.EXE"}));
    auto rows = table_rows(host(".work/FILELIST.DBF"));
    ASSERT_EQ(rows.size(), 3u);
    // An import fills in the path and leaves size, date and mark empty. That is why the rows are
    // read directly here and not through files().
    EXPECT_EQ(rows[0], (std::vector<std::string>{"C:\\DOS\\EDIT.COM", "", "", ""}));
    EXPECT_EQ(export_lines(".work/FILELIST"),
              (Lines{"C:\\DOS\\EDIT.COM", "C:\\TOOLS\\X.EXE", "D:\\GAMES\\DOOM.EXE"}));
    // No walk: the directory list stays empty and its export is an empty file.
    EXPECT_TRUE(dirs().empty());
    EXPECT_EQ(slurp(".work/DIRECTRY"), "");
}

TEST_F(Walk, QuietImportAndImportNameSwitches) {
    // The imported paths need not exist: there is no A.EXE in the tree, and it is still listed.
    std::ofstream(host(".work/X-SF.TXT"), std::ios::binary) << "readme.txt\r\nc:\\a.exe\r\n";
    RunResult r = run("-QQ -IMPORT X-SF.TXT");
    EXPECT_EQ(lines_of(r.out), (Lines{"", "C:\\A.EXE"}));  // -SF from the name, no warning
    std::ofstream(host(".work/A-Z.TXT"), std::ios::binary) << "c:\\b.exe\r\n";
    r = run("-QQ -IMPORT A-Z.TXT");
    EXPECT_EQ(r.code, 0);
    auto rows = table_rows(host(".work/FILELIST.DBF"));  // -Z from the name did not empty it
    // One row, as the second import replaced the list that held A.EXE.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "C:\\B.EXE");
}

TEST_F(Walk, TextFilesThatCannotBeOpenedEndWith15) {
    RunResult r = run("-QQ -IMPORT NOSUCH.TXT");
    EXPECT_EQ(r.code, 15);
    EXPECT_EQ(lines_of(r.out), (Lines{"", "NOSUCH.TXT"}));
    EXPECT_EQ(r.err, "Unable to open the specified file.  Press ESCape to Quit\n");
    // A directory with the name of the export file makes opening it fail whatever rights the test
    // runs with.
    fs::create_directories(host(".work/DIRECTRY"));
    r = run("-QQ -XD *.COM");
    EXPECT_EQ(r.code, 15);
    EXPECT_FALSE(exists(".work/DIRLIST.FDX"));
}

TEST_F(Walk, UnreachableRootIsToldAndAddsNothing) {
    // Drive D is not mapped. The message goes to the error output, but the exit code stays 0.
    RunResult r = run("-QQ -XDN D:*.*");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "Unable to change  to D:\\  Tap ESCape to continue\n");
    EXPECT_TRUE(dirs().empty());
    EXPECT_EQ(slurp(".work/DIRECTRY"), "");  // back in the original directory for the export
}

TEST_F(Walk, EditorFromTheCommandLine) {
    ASSERT_EQ(run("-QQ *.COM").code, 0);
    std::vector<int> keys = {rt::K_PGDN, rt::K_ENTER};
    // Far more than the seven characters of C:\APPS need; the surplus has no effect.
    keys.insert(keys.end(), 100, rt::K_DEL);
    for (char c : std::string("C:\\EDITED")) keys.push_back(c);
    keys.insert(keys.end(), {rt::K_ENTER, rt::K_ESC});
    auto console = std::make_unique<rt::HeadlessConsole>(keys);
    // Taken before the console is moved into run(), because the unique_ptr is empty afterwards.
    rt::HeadlessConsole* con = console.get();
    RunResult r = run("-ED", ".work", std::move(console));
    EXPECT_EQ(r.code, 0);
    ASSERT_FALSE(con->snapshots().empty());
    // From the first record in key order; PgDn goes to the next one, C:\APPS.
    EXPECT_NE(con->snapshots()[0].row_text(0).find("DIRECTRY.DBF"), std::string::npos);
    EXPECT_NE(con->snapshots()[1].row_text(0).find("Record 2 of 4"), std::string::npos);
    // The edited record now sorts last, after C:\DOS\SUB, where C:\APPS used to be second.
    EXPECT_EQ(dirs(), (Lines{"C:\\", "C:\\DOS", "C:\\DOS\\SUB", "C:\\EDITED"}));
    EXPECT_EQ(files().size(), 3u);  // -ED alone leaves the file list alone

    // With other options the lists are refilled first, then the editor opens.
    console = std::make_unique<rt::HeadlessConsole>(std::vector<int>{rt::K_ESC});
    con = console.get();
    r = run("-ED -SD -QQ COMEXE", ".work", std::move(console));
    EXPECT_EQ(r.code, 0);
    // The single Esc closes the editor, so there is one snapshot. It shows the refilled list, in
    // which the edit from the first part is gone.
    ASSERT_EQ(con->snapshots().size(), 1u);
    EXPECT_NE(con->snapshots()[0].row_text(0).find("Record 1 of 4"), std::string::npos);
    EXPECT_EQ(con->snapshots()[0].text(13, 2, 4), "C:\\ ");
    EXPECT_EQ(dirs(), kTreeDirs);
    EXPECT_EQ(files().size(), 8u);
}

TEST_F(Walk, UsageScreenOnATerminal) {
    RunResult r = run("/?", ".work", std::make_unique<rt::HeadlessConsole>(std::vector<int>{}));
    EXPECT_EQ(r.code, 10);
    const rt::Screen& s = rt::screen();
    EXPECT_EQ(s.row_text(0).substr(0, 17), "       Usage is  ");
    EXPECT_EQ(s.attr(0, 0), 0x2F);
    EXPECT_EQ(s.row_text(14).substr(7, 5), "-Z  t");
    EXPECT_EQ(s.row_text(15), std::string(80, ' '));
    EXPECT_EQ(s.row_text(16).substr(0, 12), "        The ");
    EXPECT_EQ(s.row_text(19).substr(8, 10), "Use COMEXE");
    EXPECT_EQ(s.row_text(20), std::string(80, ' '));
    EXPECT_EQ(s.row_text(21).substr(0, 31), "       SORVIK   Version 2.8   C");
    // The notice follows seven blanks on the row below the version line, and its own length sets
    // how much is compared.
    EXPECT_EQ(s.text(7, 22, static_cast<int>(std::string(sv::kNotice).size())), sv::kNotice);
    EXPECT_TRUE(s.cursor_visible());
    // The usage screen ends the run before any table is created.
    EXPECT_FALSE(exists(".work/DIRECTRY.DBF"));
}

// Without a terminal the listing goes to the captured output in one piece, with no pause for a
// key.
TEST_F(Walk, ListingWithoutATerminal) {
    RunResult r = run("-QQ -DD C:\\*.COM");
    EXPECT_EQ(r.code, 0);
    Lines l = lines_of(r.out);
    // Three files, then four directories, with the record numbers starting again at 1.
    ASSERT_EQ(l.size(), 7u) << r.out;
    EXPECT_EQ(l[0].substr(0, 27), "      1  C:\\DOS\\EDIT.COM 2 ");
    // The date between size and mark changes with the day of the test run, so just the two ends of
    // the line are compared.
    EXPECT_EQ(l[0].substr(l[0].size() - 2), " Y");
    EXPECT_EQ(l[2].substr(0, 20), "      3  C:\\ROOT.COM");
    EXPECT_EQ(l[3], "      1  C:\\");
    EXPECT_EQ(l[6], "      4  C:\\DOS\\SUB");
}

}  // namespace
