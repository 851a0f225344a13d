// The built kcommand: /C and its exit code, the state file, and the prompt on a pipe.
#include <sys/wait.h>

#include "tests/command/fixture.h"

namespace {

// Runs the real program in a forked child, so its directory, variables and redirected descriptors
// do not touch the test process. The test sees the result through the output file, the exit code
// and, where asked for, a state file.
class ProgramTest : public DriveTest {
protected:
    // Runs kcommand in the host directory `cwd` with the extra variables and stdin text.
    Ran exec(const std::vector<std::string>& args, const std::string& input,
             const std::vector<std::string>& vars = {}, const std::string& cwd = "") {
        write(".stdin", input);
        std::string out_path = root_ + ".stdout";
        pid_t pid = ::fork();
        if (pid == 0) {
            int in = ::open(host(".stdin").c_str(), O_RDONLY);
            int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            // Codes 99 and 98 mark a child that could not change directory or could not start the
            // program, which sets them apart from the codes the tests expect.
            if (::chdir((cwd.empty() ? root_ : host(cwd)).c_str()) != 0) ::_exit(99);
            // putenv keeps the pointer instead of copying the text. That works here because the
            // caller's strings live until execv replaces the process.
            for (auto& v : vars) ::putenv(const_cast<char*>(v.c_str()));
            std::vector<char*> argv{const_cast<char*>(KCOMMAND_BIN)};
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(KCOMMAND_BIN, argv.data());
            ::_exit(98);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        Ran r;
        // A child ended by a signal has no exit code and is reported as -1, which no normal exit
        // can give.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream f(out_path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        r.out = ss.str();
        ::unlink(out_path.c_str());
        return r;
    }
};

TEST_F(ProgramTest, SlashCRunsTheLineAndGivesTheLastExitCode) {
    write_program("fail3", "exit 3\n");
    // The arguments are joined with one blank between neighbours, so the empty one in the middle
    // shows up as two blanks.
    Ran r = exec({"/c", "ECHO", "one", "", "two"}, "");
    EXPECT_EQ(r.out, "one  two\r\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(exec({"/C", "fail3"}, "").code, 3);
    r = exec({"/C", "chkdsk"}, "");
    EXPECT_EQ(r.out, "Bad command or file name\r\n");
    EXPECT_NE(r.code, 0);
}

TEST_F(ProgramTest, StateComesInAndGoesBackOut) {
    // The file itself does not matter. It is written to create the directories SUB and DEEP.
    write("SUB/DEEP/X", "");
    std::string state_file = "KORVANEX_DOS_STATE_FILE=" + host("state");
    Ran r = exec({"/C", "CD", ".."}, "", {state_file}, "SUB/DEEP");
    EXPECT_EQ(r.out, "");
    // Loading the child's saved state into this process lets current_path() answer for the
    // directory the child ended in.
    ASSERT_TRUE(rt::dos::load_state(read("state"))) << read("state");
    EXPECT_EQ(rt::dos::current_path(), "C:\\SUB");

    // Started in C:\ but handed C:\SUB\DEEP by the parent.
    r = exec({"/C", "CD"}, "", {"KORVANEX_DOS_STATE=C;C=\\SUB\\DEEP"});
    // With no cwd given the child starts in the root, so this output shows that the directory
    // handed over in the variable wins over the real one.
    EXPECT_EQ(r.out, "C:\\SUB\\DEEP\r\n");
}

TEST_F(ProgramTest, PromptReadsLinesFromAPipe) {
    write("SUB/X", "");
    std::string state_file = "KORVANEX_DOS_STATE_FILE=" + host("state");
    Ran r = exec({}, "cd sub\nexit\n", {state_file});
    // Input does not come from a terminal, so the typed lines appear in the output only because
    // the program echoes them after its prompt. A blank line follows the cd, but none follows
    // exit.
    EXPECT_EQ(r.out, "C:\\>cd sub\r\n\r\nC:\\SUB>exit\r\n");
    EXPECT_EQ(r.code, 0);
    ASSERT_TRUE(rt::dos::load_state(read("state")));
    EXPECT_EQ(rt::dos::current_path(), "C:\\SUB");  // a CD in the shell stays in effect
}

}  // namespace
