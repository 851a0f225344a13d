// Running programs: swap-and-run, the guarded run, the typed-command exit.
#include <sys/wait.h>
#include <unistd.h>

#include "korvanex/frame/config.h"
#include "runtime/clock/clock.h"
#include "shared/msgbox.h"
#include "tests/dos/dos_fixture.h"

namespace kxtest {
namespace {

using Dos52 = DosTest;

TEST_F(Dos52, SwapAndRunPutsCommandInFrontOfBatchNamesOnly) {
    logging_comspec();
    script({kTimeout, kTimeout});
    kx::swap_and_run("SEND.BAT");
    kx::swap_and_run("send.bat");
    EXPECT_EQ(runs(), (std::vector<std::string>{"command /c SEND.BAT", "send.bat"}));
    EXPECT_EQ(rt::last_run_swap_flag(), 1);
}

TEST_F(Dos52, SwapAndRunShowsItsTextsWaitsTenSecondsAndRestoresTheScreen) {
    logging_comspec();
    rt::screen().write_at(0, 5, "MENU SCREEN");
    ScriptConsole& c = script({kTimeout});
    // Both times come from the scripted console's clock, so their difference is how long the
    // prompt waited by that clock.
    auto before = c.now();
    kx::swap_and_run("SEND.BAT");
    ASSERT_EQ(c.frames.size(), 1u);
    const auto& f = c.frames[0];
    EXPECT_EQ(ScriptConsole::text(f, 0, 0, 46), "Swapping to disk to run SEND.BAT  Please wait.");
    EXPECT_EQ(ScriptConsole::attr(f, 0, 0), kx::colour(kx::C_OTHERS));
    // The bracketed command is 21 characters; the 7 blanks after it are checked too, to make sure
    // nothing else stands there.
    EXPECT_EQ(ScriptConsole::text(f, 0, 1, 28), "[command /c SEND.BAT]       ");
    EXPECT_EQ(ScriptConsole::text(f, 0, 24, 40), " Press any key.  Or wait 10 seconds. ...");
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(c.now() - before).count(), 10);
    EXPECT_EQ(rt::screen().text(0, 5, 11), "MENU SCREEN");
}

TEST_F(Dos52, SwapAndRunSavesTheConfigurationBeforeAndLoadsItAfter) {
    // The child puts back a configuration saved earlier: what it holds is in effect after.
    kx::settings.phone_num = "555-1111";
    ASSERT_TRUE(kx::cfg_save());
    write_file("saved.cfg", read_file("comm/KORVANEX.CFG"));
    // Changed in memory only. The file still holds 555-1111, so the child can find 555-2222 in it
    // only if swap_and_run saves before the run.
    kx::settings.phone_num = "555-2222";
    // The child writes "order" only when grep finds the new number, then copies the older
    // configuration over the current one. The number in effect afterwards shows whether the file
    // was loaded again.
    write_exec("restore", "#!/bin/sh\ngrep -q 555-2222 '" + host("comm/KORVANEX.CFG").string() +
                              "' && echo saved-first > '" + host("order").string() + "'\ncp '" +
                              host("saved.cfg").string() + "' '" + host("comm/KORVANEX.CFG").string() + "'\n");
    script({kTimeout});
    kx::swap_and_run("C:\\RESTORE");
    EXPECT_EQ(read_file("order"), "saved-first\n");
    EXPECT_EQ(kx::settings.phone_num, "555-1111");
}

TEST_F(Dos52, GuardedRunShapesTheLineAndPausesAfterWait) {
    logging_comspec();
    ScriptConsole& c = script({'x', 'y'});
    // WAIT is cut off and the rest is put between blanks: "DIR WAIT" leaves "DIR ", which becomes
    // " DIR  ". Blanks at the end of a typed line are dropped. A batch name gets the interpreter
    // in place of the leading blank.
    kx::guarded_run("DIR WAIT");
    kx::guarded_run("SORVIK.BAT");
    kx::guarded_run("sorvik -DIR   ");
    kx::guarded_run("GO.BAT wait");
    // The blank before WAIT stays; ".BAT" counts only at the very end of what is left.
    EXPECT_EQ(runs(), (std::vector<std::string>{" DIR  ", "command.com /c SORVIK.BAT ", " sorvik -DIR ",
                                                " GO.BAT  "}));
    // The two lines that ended in WAIT (in any case) each waited for a key.
    ASSERT_EQ(c.frames.size(), 2u);
    // The prompt starts in the last column of row 23, so its first letter stands alone there and
    // the rest wraps to row 24.
    EXPECT_EQ(ScriptConsole::text(c.frames[0], 79, 23, 1), "P");
    EXPECT_EQ(ScriptConsole::text(c.frames[0], 0, 24, 27), "ress any key to continue...");
}

TEST_F(Dos52, GuardedRunReportsTheExitCodeOfTheRealProgram) {
    write_exec("fail", "#!/bin/sh\necho failing\nexit 3\n");
    keys({rt::K_ESC});
    kx::guarded_run("C:\\FAIL");
    EXPECT_EQ(shots_showing("Error code 3 running program.  Tap ESCape to continue"), 1);
    EXPECT_EQ(rt::last_run_exit_code(), 3);

    // The shots start afresh with each key script, so the count below covers this run only.
    keys({rt::K_ESC});
    kx::guarded_run("ECHO fine");
    EXPECT_EQ(shots().size(), 0u);  // no box for a code of 0
}

TEST_F(Dos52, TheFreeSpaceCheckNeverStopsARunAsBuilt) {
    logging_comspec();
    // Zero bytes free is the lowest answer a probe can give, and the run still goes ahead without
    // a dialog, since no larger requirement has been set.
    kx::set_free_space_probe([](int) -> uint64_t { return 0; });
    keys({});
    kx::guarded_run("ECHO x");
    EXPECT_EQ(runs().size(), 1u);
    EXPECT_EQ(shots().size(), 0u);
}

TEST_F(Dos52, TheFreeSpaceDialogCancelsRunsUnswappedOrEscapesToDos) {
    logging_comspec();
    kx::set_free_space_probe([](int) -> uint64_t { return 4096; });
    // A need of 1 GiB against 4096 bytes free, shown as 4 K, makes each run below stop at the
    // dialog.
    kx::set_swap_space_required(1u << 30);

    keys({'C', rt::K_ENTER});
    kx::guarded_run("A");
    ASSERT_GE(shots().size(), 1u);
    EXPECT_EQ(shots()[0].text(10, 10, 47), "Insufficient disk space available to swap out. ");
    EXPECT_EQ(shots()[0].text(15, 9, 20), "4 K disk space free ");  // on the top border
    EXPECT_EQ(shots()[0].text(10, 13, 24), "Please choose one [CRD] ");
    EXPECT_TRUE(runs().empty());

    // R runs the command without swapping, which the swap flag of 0 confirms. The choice is taken
    // in either case.
    keys({'r', rt::K_ENTER});
    kx::guarded_run("B");
    EXPECT_EQ(runs(), (std::vector<std::string>{" B "}));
    EXPECT_EQ(rt::last_run_swap_flag(), 0);

    // D, the default: a DOS shell first; the space is still short, so the command stays.
    keys({rt::K_ENTER});
    kx::guarded_run("C");
    // The list of runs keeps growing within a test, so " B " from the step before is still in
    // front.
    EXPECT_EQ(runs(), (std::vector<std::string>{" B ", "COMMAND"}));
}

TEST(TypedCommand, TheTextAndItsEnterFitFifteenKeystrokes) {
    // Enter takes one of the fifteen keystrokes, which leaves 14 for the text: a 15-character text
    // loses its last character.
    EXPECT_EQ(kx::typed_command_text("MAKECALL"), "MAKECALL");
    EXPECT_EQ(kx::typed_command_text("12345678901234"), "12345678901234");
    EXPECT_EQ(kx::typed_command_text("123456789012345"), "12345678901234");
    EXPECT_EQ(kx::typed_command_text(""), "");
}

// The program ends and the interpreter runs the text in the same terminal and directory.
TEST_F(Dos52, TypedCommandExitRunsTheTextInTheCurrentDirectory) {
    // Runs the exit in a forked child, because it ends the process, and returns what the child
    // wrote to stdout and stderr.
    auto typed = [](const std::string& text) {
        int pipefd[2];
        EXPECT_EQ(::pipe(pipefd), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(pipefd[1], 1);
            ::dup2(pipefd[1], 2);
            ::close(pipefd[0]);
            kx::typed_command_exit(text);
        }
        ::close(pipefd[1]);
        std::string out;
        char buf[256];
        // Reads until end of file, which comes only once the write end is closed in the parent as
        // well. Waiting for the child before reading could hang if its output filled the pipe.
        for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
        ::close(pipefd[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return out;
    };
    write_file("work/x", "");
    // Set before the fork, so the child starts with this current directory.
    ASSERT_TRUE(rt::dos::change_dir("C:\\WORK"));
    EXPECT_NE(typed("CD").find("C:\\WORK"), std::string::npos);
    // "ECHO " and nine digits make 14 characters, so LOST is cut off before the interpreter sees
    // it.
    std::string out = typed("ECHO 123456789LOST");
    EXPECT_NE(out.find("123456789"), std::string::npos) << out;
    EXPECT_EQ(out.find("LOST"), std::string::npos) << out;
    // A command that fails still leaves the program's own exit code 0.
    EXPECT_NE(typed("NOSUCHPROG").find("Bad command or file name"), std::string::npos);
}

}  // namespace
}  // namespace kxtest
