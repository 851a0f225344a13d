// The interpreter in-process on a temporary drive C: batch files, internal commands,
// redirection, pipes and host programs.
#include <vector>

#include "tests/command/fixture.h"

namespace {

// One row of the batch table: the files to lay out, the command line to run, and the exact output
// and exit code it must give. The text in what only labels a failure.
struct BatchCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // path under C:\, contents
    const char* line;
    const char* expected;
    int code;
};

class BatchTable : public DriveTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchTable, RunsAsOnDos) {
    const BatchCase& c = GetParam();
    // Written for every row, though only the ERRORLEVEL row calls it; it gives that row a host
    // program with a known exit code of 3.
    write_program("fail3", "exit 3\n");
    // A path such as SUB/X is there for its directory: the empty file makes SUB exist.
    for (auto& [path, text] : c.files) write(path, text);
    Ran r = run(c.line);
    // The whole output is compared, line ends included, so a stray prompt or blank line fails the
    // row.
    EXPECT_EQ(r.out, c.expected) << c.what;
    EXPECT_EQ(r.code, c.code) << c.what;
}

// Rows worth knowing before a change: SENDFILES2 finds :sendfilesnow because both shorten to
// SENDFILE; after SHIFT, %0 is the former %1; and the ERRORLEVEL row ends with code 3 because the
// ECHO commands after fail3 leave the code alone. The lambda names the cases by index, since the
// texts in what hold blanks and signs that a test name may not have. A row put in the middle
// therefore renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Batch, BatchTable,
    ::testing::Values(
        BatchCase{"arguments and SHIFT",
                  {{"ARGS.BAT", "@ECHO OFF\r\nECHO %0 [%1] [%2]\r\nSHIFT\r\nECHO %0 [%1] [%2]\r\n"}},
                  "args one two", "args [one] [two]\r\none [two] []\r\n", 0},
        BatchCase{"variables, %% and unset names",
                  {{"V.BAT", "@ECHO OFF\r\nSET GREET=hi there\r\nECHO %GREET% 100%% [%NOPE%]\r\n"
                             "SET GREET=\r\nECHO [%greet%]\r\n"}},
                  "v", "hi there 100% []\r\n[]\r\n", 0},
        BatchCase{"GOTO finds a label in any case",
                  {{"G.BAT", "@ECHO OFF\r\nGOTO Skip\r\nECHO not shown\r\n:SKIP\r\nECHO after\r\n"}},
                  "g", "after\r\n", 0},
        BatchCase{"GOTO labels count to eight characters",
                  {{"G.BAT", "@ECHO OFF\r\nGOTO SENDFILES2\r\nECHO not shown\r\n:sendfilesnow\r\nECHO sent\r\n"}},
                  "g", "sent\r\n", 0},
        BatchCase{"GOTO a missing label ends the batch file",
                  {{"G.BAT", "@ECHO OFF\r\nGOTO NOWHERE\r\nECHO not shown\r\n"}},
                  "g", "Label not found\r\n", 1},
        BatchCase{"IF EXIST and IF NOT EXIST, with wildcards and DIR\\NUL",
                  {{"HERE.TXT", "x"}, {"SUB/X", ""},
                   {"E.BAT", "@ECHO OFF\r\nIF EXIST HERE.TXT ECHO here\r\nIF EXIST GONE.TXT ECHO gone\r\n"
                             "IF NOT EXIST GONE.TXT ECHO not gone\r\nIF EXIST *.TXT ECHO some\r\n"
                             "IF EXIST SUB\\NUL ECHO dir\r\nIF EXIST NODIR\\NUL ECHO nodir\r\n"}},
                  "e", "here\r\nnot gone\r\nsome\r\ndir\r\n", 0},
        BatchCase{"IF ERRORLEVEL is at least n, and internal commands keep it",
                  {{"L.BAT", "@ECHO OFF\r\nfail3\r\nIF ERRORLEVEL 4 ECHO four\r\nIF ERRORLEVEL 3 ECHO three\r\n"
                             "IF NOT ERRORLEVEL 3 ECHO less\r\nECHO still\r\nIF ERRORLEVEL 3 ECHO kept\r\n"}},
                  "l", "three\r\nstill\r\nkept\r\n", 3},
        BatchCase{"IF \"%1\"==\"x\" matches",
                  {{"Q.BAT", "@IF \"%1\"==\"x\" ECHO is x\r\n@IF NOT \"%1\"==\"x\" ECHO not x\r\n"
                             "@IF \"%1\"==\"\" ECHO empty\r\n"}},
                  "q x", "is x\r\n", 0},
        BatchCase{"IF == compares case and catches an empty argument",
                  {{"Q.BAT", "@IF \"%1\"==\"x\" ECHO is x\r\n@IF NOT \"%1\"==\"x\" ECHO not x\r\n"
                             "@IF \"%1\"==\"\" ECHO empty\r\n"}},
                  "q X", "not x\r\n", 0},
        BatchCase{"FOR over wildcards keeps the pattern's directory; plain words pass",
                  {{"A.TXT", ""}, {"B.TXT", ""}, {"C.DOC", ""}, {"SUB/D.TXT", ""},
                   {"F.BAT", "@FOR %%F IN (*.TXT SUB\\*.TXT word) DO ECHO [%%F]\r\n"}},
                  "f", "[A.TXT]\r\n[B.TXT]\r\n[SUB\\D.TXT]\r\n[word]\r\n", 0},
        BatchCase{"FOR over the lines of FILES.UP",
                  {{"COMM/FILES.UP", "C:\\WORK\\A.TXT\r\nC:\\WORK\\B.TXT\r\n"},
                   {"S.BAT", "@ECHO OFF\r\nFOR %%F IN (@C:\\COMM\\FILES.UP) DO ECHO send %%F\r\n"}},
                  "s", "send C:\\WORK\\A.TXT\r\nsend C:\\WORK\\B.TXT\r\n", 0},
        BatchCase{"CALL returns; a batch started without CALL does not",
                  {{"B.BAT", "@ECHO in B %1\r\n"},
                   {"A.BAT", "@ECHO OFF\r\nCALL B one\r\nECHO back\r\nB two\r\nECHO never\r\n"}},
                  "a", "in B one\r\nback\r\nin B two\r\n", 0},
        BatchCase{"a nested interpreter returns to the batch file",
                  {{"B.BAT", "@ECHO in B %1\r\n"},
                   {"A.BAT", "@ECHO OFF\r\ncommand /c B.BAT x\r\nECHO after\r\n"
                             "COMMAND.COM /C CHKDSK\r\n"}},
                  "a", "in B x\r\nafter\r\nBad command or file name\r\n", 1},
        BatchCase{"ECHO ON shows each line after the prompt; @ and ECHO OFF hide them",
                  {{"E.BAT", "ECHO hi\r\n@ECHO quiet\r\nECHO OFF\r\nECHO lone\r\nECHO\r\nECHO.\r\n"}},
                  "e", "\r\nC:\\>ECHO hi\r\nhi\r\nquiet\r\n\r\nC:\\>ECHO OFF\r\nlone\r\nECHO is off\r\n\r\n", 0},
        BatchCase{"redirection to a file and back with TYPE",
                  {{"R.BAT", "@ECHO OFF\r\nECHO one> OUT.TXT\r\nECHO two>>OUT.TXT\r\nTYPE OUT.TXT\r\n"}},
                  "r", "one\r\ntwo\r\n", 0},
        BatchCase{"output redirected to NUL is gone",
                  {{"N.BAT", "@ECHO OFF\r\nECHO gone > NUL\r\nDIR >nul:\r\nNOSUCH > NUL\r\nECHO shown\r\n"}},
                  "n", "Bad command or file name\r\nshown\r\n", 1},
        BatchCase{"COPY of a file and of a file into a directory",
                  {{"A.TXT", "abc"}, {"SUB/X", ""},
                   {"C.BAT", "@ECHO OFF\r\nCOPY A.TXT B.TXT\r\nCOPY A.TXT SUB\r\nTYPE SUB\\A.TXT\r\n"}},
                  "c", "        1 file(s) copied\r\n        1 file(s) copied\r\nabc", 0},
        BatchCase{"an unknown command gives the DOS text and a nonzero code",
                  {{"U.BAT", "@ECHO OFF\r\nNOSUCH arg\r\nECHO after\r\n"}},
                  "u", "Bad command or file name\r\nafter\r\n", 1},
        BatchCase{"a batch file with LF line ends", {{"X.BAT", "@echo off\necho unix\n"}}, "x",
                  "unix\r\n", 0}),
    [](const ::testing::TestParamInfo<BatchCase>& i) { return "case" + std::to_string(i.index); });

// Arguments that name an existing file reach the program as host paths, also after a leading @ and
// when relative. Switches, plain words and the path of a missing file pass unchanged.
TEST_F(DriveTest, HostProgramByDosPathGetsHostPathsAndDirectory) {
    // Prints each argument with a CR LF and then the directory with a bare LF, which is why the
    // expected text ends in "\n" alone.
    write_program("comm/name", "for a in \"$@\"; do printf '%s\\r\\n' \"$a\"; done\npwd\n");
    write("work/a.txt", "x");
    // CD WORK comes first so that both the relative argument and the printed directory depend on
    // the interpreter's current directory.
    write("ARC.BAT", "@ECHO OFF\r\nCD WORK\r\nC:\\COMM\\NAME -OPTION C:\\WORK\\A.TXT plain C:\\NOPE\\X.TXT "
                     "@C:\\WORK\\A.TXT ..\\WORK\\A.TXT\r\n");
    Ran r = run("ARC.BAT");
    // The temporary root may be reached through a link, so the expected directory is resolved
    // before it is compared with what pwd prints.
    std::string w = std::filesystem::canonical(host("work")).string();
    EXPECT_EQ(r.out, "-OPTION\r\n" + host("work/a.txt") + "\r\nplain\r\nC:\\NOPE\\X.TXT\r\n@" +
                         host("work/a.txt") + "\r\n" + host("work/a.txt") + "\r\n" + w + "\n");
    EXPECT_EQ(r.code, 0);
}

TEST_F(DriveTest, SearchOrderAndPath) {
    // Prints the PATH it was given, so the checks below see what the interpreter hands to a host
    // program.
    write_program("bin/tool", "echo \"tool $PATH\"\n");
    write_program("prog", "echo host prog\n");
    write("PROG.BAT", "@ECHO batch prog\r\n");
    // Written as plain data, not as a program: finding a file of that name is not enough to run
    // it.
    write("data", "not a program");
    // The first directory of the host's own PATH, up to its first colon; the last check expects it
    // right after the drive's directories.
    std::string first_outside = old_path_.substr(0, old_path_.find(':'));
    ::setenv("PATH", (host("bin") + ":" + old_path_).c_str(), 1);
    write("SUB/X", "");

    // NAME.BAT before a bare host program; an explicit name picks that file.
    EXPECT_EQ(run("PROG").out, "batch prog\r\n");
    EXPECT_EQ(run("prog.bat").out, "batch prog\r\n");
    EXPECT_EQ(run("data").out, "Bad command or file name\r\n");
    // The host's program directories outside the drive come last, found in lower case.
    EXPECT_EQ(run("FALSE").code, 1);
    // An unknown command also gives code 1, so it is the empty output here that shows the host's
    // false really ran. The leading @ is accepted on a command line as well as in a batch file.
    EXPECT_EQ(run("@false").out, "");

    // %PATH% is the DOS form; the host program gets the host PATH as it came.
    EXPECT_EQ(run("ECHO %PATH%").out, "C:\\BIN\r\n");
    // Away from the root, TOOL can be found only through PATH.
    rt::dos::change_dir("SUB");
    EXPECT_EQ(run("TOOL").out, "tool " + host("bin") + ":" + old_path_ + "\n");
    // A changed %PATH% reaches the host program in host form, and the host's own
    // directories outside every drive stay on it.
    write("OTHER/X", "");
    // Both lines go to one interpreter, so the SET is still in force when tool starts.
    Ran r = with_interpreter(
            [](cmd::Interpreter& in) {
                // %PATH% expands to C:\BIN here, which makes the new value C:\OTHER;C:\BIN.
                in.run_line("SET PATH=C:\\OTHER;%PATH%");
                return in.run_line("tool");
            },
            "");
    // rfind with position 0 tests how the output starts; whatever follows the first outside
    // directory is left open.
    EXPECT_EQ(r.out.rfind("tool " + host("OTHER") + ":" + host("bin") + ":" + first_outside, 0), 0u)
        << r.out;
}

TEST_F(DriveTest, PipesRunThroughHostPrograms) {
    write_program("upper", "tr a-z A-Z\n");
    write("A.TXT", "abc\r\n");
    EXPECT_EQ(run("ECHO hello | upper").out, "HELLO\r\n");
    // Two pipes and a redirection in one line: nothing reaches the output, because the last
    // program writes to the file.
    EXPECT_EQ(run("TYPE A.TXT | upper | upper > OUT.TXT").out, "");
    EXPECT_EQ(read("OUT.TXT"), "ABC\r\n");
    EXPECT_EQ(run("upper < A.TXT").out, "ABC\r\n");
    // A pipe with no command after it is refused with code 1, and the left side's output does not
    // appear.
    Ran r = run("ECHO x |");
    EXPECT_EQ(r.out, "Syntax error\r\n");
    EXPECT_EQ(r.code, 1);
    // The message stands alone in the output: upper adds nothing when its input file is missing.
    EXPECT_EQ(run("upper < MISSING.TXT").out, "File not found\r\n");
}

TEST_F(DriveTest, DevicesInRedirectionAndCopy) {
    // An ordinary file plays the serial line: KORVANEX_COM1 gives the host path that COM1 opens,
    // so what was sent can be read back.
    write("modem", "");
    ::setenv("KORVANEX_COM1", host("modem").c_str(), 1);
    write_program("upper", "tr a-z A-Z\n");
    write("A.TXT", "line\r\n");
    // The 0 directly before the > belongs to the text and is not taken as a handle number, as the
    // next check shows.
    run("ECHO ATH0>COM1");
    EXPECT_EQ(read("modem"), "ATH0\r\n");
    // The device name also works in lower case and with its colon. The program reads back what the
    // ECHO above left in the file.
    EXPECT_EQ(run("upper <com1: >OUT.TXT").out, "");
    EXPECT_EQ(read("OUT.TXT"), "ATH0\r\n");
    EXPECT_EQ(run("COPY A.TXT NUL").out, "        1 file(s) copied\r\n");
    EXPECT_EQ(run("COPY A.TXT CON").out, "line\r\n        1 file(s) copied\r\n");
    // Ctrl-Z (\x1a) ends the typed text, so neither it nor what follows is stored. The escape
    // stops at the i of "ignored", which is not a hex digit.
    EXPECT_EQ(run("COPY CON TYPED.TXT", "typed\r\n\x1aignored").out, "        1 file(s) copied\r\n");
    EXPECT_EQ(read("TYPED.TXT"), "typed\r\n");
    // A device name that was treated as a file name would have left a file of that name on the
    // drive.
    EXPECT_FALSE(exists("NUL") || exists("nul") || exists("CON") || exists("COM1"));
    ::setenv("KORVANEX_COM1", host("no/such/line").c_str(), 1);
    // The host path now lies in a directory that does not exist, so the device cannot be opened
    // and the error names COM1, not the host file.
    Ran r = run("ECHO x > COM1");
    EXPECT_EQ(r.out, "Not ready error writing device COM1\r\n");
    ::unsetenv("KORVANEX_COM1");
}

TEST_F(DriveTest, CopyWildcardsMasksAndMistakes) {
    write("A.TXT", "a");
    write("B.TXT", "b");
    write("SUB/X", "");
    // With a wildcard each source is named before the total; the copies of a single named file
    // give the total alone.
    EXPECT_EQ(run("COPY *.TXT SUB").out, "A.TXT\r\nB.TXT\r\n        2 file(s) copied\r\n");
    EXPECT_EQ(read("SUB/A.TXT") + read("SUB/B.TXT"), "ab");
    // The * in the target takes each source's own base name: A.TXT becomes A.BAK.
    EXPECT_EQ(run("COPY *.TXT *.BAK").out, "A.TXT\r\nB.TXT\r\n        2 file(s) copied\r\n");
    EXPECT_EQ(read("A.BAK"), "a");
    // Several sources into one plain name are joined in the order listed, and the total counts the
    // one file written.
    EXPECT_EQ(run("COPY *.TXT ALL.DAT").out, "A.TXT\r\nB.TXT\r\n        1 file(s) copied\r\n");
    EXPECT_EQ(read("ALL.DAT"), "ab");

    // "." is the directory A.TXT is already in, so source and target are the same file. The
    // contents are read again below, because opening the target for writing would have emptied the
    // source.
    Ran self = run("COPY A.TXT .");
    EXPECT_EQ(self.out, "File cannot be copied onto itself\r\n        0 file(s) copied\r\n");
    EXPECT_EQ(self.code, 1);
    EXPECT_EQ(read("A.TXT"), "a");
    // A read-only target stays; the copy of a read-only file is writable.
    ::chmod(host("B.TXT").c_str(), 0444);
    Ran ro = run("COPY A.TXT B.TXT");
    EXPECT_EQ(ro.out, "Access denied\r\n        0 file(s) copied\r\n");
    EXPECT_EQ(read("B.TXT"), "b");
    run("COPY B.TXT D.TXT");
    // B.TXT is still read-only, so writing over its copy D.TXT works only if the copy did not take
    // that over.
    EXPECT_EQ(run("COPY A.TXT D.TXT").out, "        1 file(s) copied\r\n");
    EXPECT_EQ(read("D.TXT"), "a");
    Ran missing = run("COPY NONE.TXT X.TXT");
    EXPECT_EQ(missing.out, "File not found - NONE.TXT\r\n        0 file(s) copied\r\n");
    EXPECT_EQ(missing.code, 1);

    // The copy keeps the source's time and leaves no temporary file behind.
    std::filesystem::last_write_time(
        host("A.TXT"), std::filesystem::last_write_time(host("A.TXT")) - std::chrono::hours(24 * 40));
    // The source was set back 40 days above, so a copy stamped with the present time could not
    // match it.
    run("COPY A.TXT C.TXT");
    EXPECT_EQ(std::filesystem::last_write_time(host("A.TXT")),
              std::filesystem::last_write_time(host("C.TXT")));
    // Looks through the drive's root, where the copies above were made, for names holding the
    // temporary mark .kcopy.
    for (auto& e : std::filesystem::directory_iterator(root_))
        EXPECT_EQ(e.path().filename().string().find(".kcopy"), std::string::npos);
}

TEST_F(DriveTest, DelRenAndDirectories) {
    write("A.TXT", "a");
    write("B.TXT", "b");
    write("KEEP.DOC", "k");
    EXPECT_EQ(run("REN *.TXT *.OLD").out, "");
    EXPECT_TRUE(exists("A.OLD") && exists("B.OLD") && !exists("A.TXT"));
    // The target exists, so the rename is refused; KEEP.DOC is still found under its old name
    // below.
    EXPECT_EQ(run("REN KEEP.DOC A.OLD").out, "Duplicate file name or file not found\r\n");
    // A narrower mask than *.* deletes without asking, hence the empty output.
    EXPECT_EQ(run("DEL *.OLD").out, "");
    EXPECT_TRUE(!exists("A.OLD") && !exists("B.OLD") && exists("KEEP.DOC"));
    Ran r = run("DEL *.OLD");
    EXPECT_EQ(r.out, "File not found\r\n");
    EXPECT_EQ(r.code, 1);
    // DEL *.* asks first.
    EXPECT_EQ(run("ERASE *.*", "n\n").out,
              "All files in directory will be deleted!\r\nAre you sure (Y/N)?\r\n");
    // The answer n leaves the files in place; the y that follows removes them.
    EXPECT_TRUE(exists("KEEP.DOC"));
    run("DEL *.*", "y\n");
    EXPECT_FALSE(exists("KEEP.DOC"));

    EXPECT_EQ(run("MD NEW").out, "");
    EXPECT_EQ(run("MD NEW").out, "Unable to create directory\r\n");
    EXPECT_EQ(run("CD NEW").out, "");
    // This is a separate run() call, yet it sees the directory set by the one before: the current
    // directory outlives an interpreter.
    EXPECT_EQ(run("CD").out, "C:\\NEW\r\n");
    EXPECT_EQ(run("CD..").out, "");
    EXPECT_EQ(run("command /c cd new").out, "");  // the directory is the system's
    EXPECT_EQ(rt::dos::current_path(), "C:\\NEW");
    // Back to the root first, so that RD does not have to remove the current directory.
    EXPECT_EQ(run("CD \\").out, "");
    EXPECT_EQ(run("RD NEW").out, "");
    EXPECT_FALSE(exists("NEW"));
    EXPECT_EQ(run("CD NOWHERE").out, "Invalid directory\r\n");
    EXPECT_EQ(run("Q:").out, "Invalid drive specification\r\n");
    // ".." takes x away again although there is no x on the drive, so C:\X\..\Y.TXT comes out as
    // C:\Y.TXT.
    EXPECT_EQ(run("TRUENAME x\\..\\y.txt").out, "C:\\Y.TXT\r\n");
}

TEST_F(DriveTest, DirListsEntriesAndTotals) {
    write("SUB/BIG.DAT", std::string(1234, 'x'));
    write("SUB/small.txt", "12");
    write("SUB/DEEP/X", "");
    // Parts of the listing are searched for instead of the whole, since dates and free space
    // differ from run to run.
    std::string out = run("DIR SUB").out;
    EXPECT_NE(out.find(" Directory of C:\\SUB\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\r\n.            <DIR>"), std::string::npos) << out;
    EXPECT_NE(out.find("\r\nBIG      DAT          1,234 "), std::string::npos) << out;
    EXPECT_NE(out.find("\r\nDEEP         <DIR>"), std::string::npos) << out;
    EXPECT_NE(out.find("\r\nSMALL    TXT              2 "), std::string::npos) << out;
    // The five are ".", "..", BIG.DAT, DEEP and SMALL.TXT, as directories count too; the bytes are
    // 1234 + 2 = 1,236, with nothing added for what lies inside DEEP.
    EXPECT_NE(out.find("        5 file(s)          1,236 bytes\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" bytes free\r\n"), std::string::npos) << out;

    EXPECT_EQ(run("DIR SUB\\*.DAT /B").out, "BIG.DAT\r\n");
    EXPECT_EQ(run("DIR SUB\\BIG /B").out, "BIG.DAT\r\n");  // a name alone is NAME.*
    out = run("DIR SUB /W").out;
    // The wide form sets five names to a row in columns 16 characters wide, directories in
    // brackets: "[.]" is followed by 13 blanks.
    EXPECT_NE(out.find("[.]             [..]            BIG.DAT         [DEEP]          SMALL.TXT"),
              std::string::npos)
        << out;
    Ran none = run("DIR *.XYZ");
    EXPECT_NE(none.out.find("File not found\r\n"), std::string::npos);
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(run("DIR /Z").out, "Invalid switch - /Z\r\n");
}

TEST_F(DriveTest, SetPathPromptAndSmallCommands) {
    // All the lines share one interpreter, because the variables, the path and the prompt set by
    // one line are what later lines show.
    Ran r = with_interpreter(
        [](cmd::Interpreter& in) {
            in.run_line("SET KX_ONE=1");
            // The name is stored in capitals and the value as typed, so the listing shows
            // KX_TWO=two words.
            in.run_line("set kx_two=two words");
            in.run_line("PATH c:\\bin;c:\\x");
            in.run_line("SET");
            in.run_line("SET KX_ONE=");
            in.run_line("PATH");
            // A lone semicolon clears the path, and the next PATH answers "No Path".
            in.run_line("PATH ;");
            in.run_line("PATH");
            // $n gives the drive letter and $g the > sign, so on drive C the prompt reads "[C>]".
            in.run_line("PROMPT [$n$g]");
            in.run_line("FOR %V IN (a b) DO ECHO %V");
            // Without an equals sign SET is a syntax error; being the last line run, it supplies
            // the code 1 checked below.
            return in.run_line("SET NOEQUALS");
        },
        "");
    EXPECT_NE(r.out.find("\r\nKX_ONE=1\r\nKX_TWO=two words\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PATH=C:\\BIN;C:\\X\r\n"), std::string::npos);
    EXPECT_NE(r.out.find("\r\nNo Path\r\n"), std::string::npos);
    // At the prompt FOR takes %V and shows each command after the prompt.
    EXPECT_NE(r.out.find("\r\n[C>]ECHO a\r\na\r\n\r\n[C>]ECHO b\r\nb\r\nSyntax error\r\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(run("CLS").out, "\x1b[2J\x1b[H");
    EXPECT_EQ(run("PAUSE", "x").out, "Press any key to continue . . .\r\n");
    // REM takes the rest of the line as remark, pipe and redirection signs included; a redirection
    // that was carried out would leave a file named "runs".
    EXPECT_EQ(run("REM | nothing > runs").out, "");
    EXPECT_FALSE(exists("runs"));
}

TEST_F(DriveTest, RecursionEndsWithAMessage) {
    // SELF calls itself without end, so only the interpreter's own limit on batch depth can stop
    // it.
    write("SELF.BAT", "@CALL SELF\r\n");
    Ran r = run("SELF");
    EXPECT_NE(r.out.find("Batch nesting too deep"), std::string::npos);
    // Here each level starts a new interpreter, and the message differs: the nesting of
    // interpreters has a limit of its own.
    write("SHELL.BAT", "@command /c SHELL\r\n");
    r = run("SHELL");
    EXPECT_NE(r.out.find("Too many nested command interpreters"), std::string::npos);
}

TEST_F(DriveTest, InteractiveShellEndsAtExitOrEndOfInput) {
    write("SUB/X", "");
    // The line after exit must not run. The second prompt already shows C:\SUB, so the prompt is
    // built anew for each command.
    Ran r = interactive("cd sub\nexit\nECHO never\n");
    EXPECT_EQ(r.out, "C:\\>cd sub\r\n\r\nC:\\SUB>exit\r\n");
    // The first session left the current directory at C:\SUB, and this one starts there. After
    // ECHO OFF no further prompt is printed, and the session stops when the input runs out.
    r = interactive("ECHO OFF\r\nECHO quiet\r\n");
    EXPECT_EQ(r.out, "C:\\SUB>ECHO OFF\r\nquiet\r\n\r\n");
}

}  // namespace

namespace {

TEST_F(DriveTest, HostProgramsGetTheVariablesAndHandBackTheState) {
    // Prints an ordinary variable and the two the interpreter passes on about its drives,
    // separated by bars.
    write_program("show", "echo \"$KX_VAR|$KORVANEX_DOS_STATE|$KORVANEX_DRIVES\"\n");
    write("SUB/X", "");
    // Puts the interpreter's own binary on the drive under the name kc, so it can be started like
    // any host program.
    std::filesystem::create_symlink(KCOMMAND_BIN, host("kc"));
    Ran r = with_interpreter(
        [](cmd::Interpreter& in) {
            in.run_line("SET KX_VAR=hello");
            in.run_line("CD SUB");
            in.run_line("..\\show");
            in.run_line("CD \\");
            // The line before went back to the root, so if the next CD shows C:\SUB, the change
            // must have come back from the other process.
            in.run_line("kc /C CD SUB");  // another interpreter, as a host program
            return in.run_line("CD");
        },
        "");
    // The state text gives the current drive and then that drive's directory, "C;C=\SUB"; the
    // drive list ties C to the temporary host directory.
    EXPECT_EQ(r.out, "hello|C;C=\\SUB|C=" + root_ + "\nC:\\SUB\r\n");
}

}  // namespace
