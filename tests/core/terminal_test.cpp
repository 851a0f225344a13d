/*
 * Checks what the terminal code sends by letting libvterm interpret the bytes and comparing the
 * result with the model grid, and checks the console itself in forked children on a
 * pseudo-terminal. The encoder tests must feed every encode() result to the Emulator in order,
 * because a later frame carries only what changed since the one before. In the console tests the
 * parent keeps the slave end open, so it can read the tty's modes while the child runs and after
 * it has ended. drain() collects what the child draws, and pipes carry keys and acknowledgements.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cstring>
#include <random>
#include <string>

#include "runtime/console/cp437.h"
#include "runtime/console/terminal.h"
#include "runtime/keys/keys.h"

namespace {

using namespace rt;

// A real terminal emulator as the reader of what the encoder sends.
class Emulator {
public:
    Emulator() : vt_(vterm_new(kRows, kCols)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        // libvterm keeps a pointer to this table, not a copy, so the table has to outlive the
        // constructor. Being static, it is shared by all emulators; the user pointer given with it
        // tells them apart.
        static VTermScreenCallbacks cb{};
        cb.settermprop = [](VTermProp p, VTermValue* v, void* user) -> int {
            if (p == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursor_visible = v->boolean;
            return 1;
        };
        vterm_screen_set_callbacks(screen_, &cb, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    // VTermPos takes the row first, the reverse of the argument order here.
    VTermScreenCell cell(int col, int row) const {
        VTermScreenCell c;
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
        return c;
    }
    VTermPos cursor() const {
        VTermPos p;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p;
    }
    bool cursor_visible = true;

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// A colour that is not a palette index, such as an RGB one, gives -1, which can match none of the
// expected values 0 to 15.
int colour_index(const VTermColor& c) { return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1; }

// What the emulator shows must be the model, cell for cell.
void expect_shows(const Emulator& em, const Grid& g) {
    // PC attributes count blue as 1 and red as 4, ANSI the other way round, so bits 0 and 2 swap
    // while bit 3 stays the bright bit. For attribute 0x4E the background 4 becomes 1, and the
    // foreground 14 becomes 3 + 8 = 11.
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const Cell& want = g[static_cast<size_t>(r * kCols + c)];
            VTermScreenCell got = em.cell(c, r);
            // An erased cell holds no character in libvterm, which counts as a blank here; that
            // lets the encoder erase instead of sending spaces.
            uint32_t ch = got.chars[0] ? got.chars[0] : ' ';
            ASSERT_EQ(ch, cp437::to_unicode(want.ch)) << c << "," << r;
            // The whole high nibble is the background, so bit 7 means a bright background and not
            // blinking.
            int fg = want.attr & 15, bg = want.attr >> 4;
            ASSERT_EQ(colour_index(got.fg), ansi[fg & 7] + (fg & 8)) << c << "," << r;
            ASSERT_EQ(colour_index(got.bg), ansi[bg & 7] + (bg & 8)) << c << "," << r;
        }
}

TEST(FrameEncoder, EmulatorShowsEveryFrameExactly) {
    std::mt19937 rng(437);
    FrameEncoder enc;
    Emulator em;
    Screen s;
    for (int frame = 0; frame < 60; ++frame) {
        // Every third frame makes 2000 random puts on 2000 cells, which touches roughly 63 percent
        // of them because some are hit twice. The other frames change at most 39 cells, so both
        // large and sparse updates are covered.
        int changes = frame % 3 == 0 ? 2000 : static_cast<int>(rng() % 40);
        for (int i = 0; i < changes; ++i) {
            int c = static_cast<int>(rng() % kCols), r = static_cast<int>(rng() % kRows);
            // Runs of the same colour as well as single odd cells.
            uint8_t a = rng() % 4 ? static_cast<uint8_t>(0x1F) : static_cast<uint8_t>(rng());
            s.put(c, r, Cell{static_cast<uint8_t>(rng()), a});
        }
        if (frame % 5 == 1) {  // blank rectangles: runs the encoder may erase
            // The rectangle may reach past the screen: top 20 with 9 more rows asks for row 29
            // when the last is 24, so clear_region() has to cut it.
            int top = static_cast<int>(rng() % kRows), left = static_cast<int>(rng() % kCols);
            s.set_standard(static_cast<uint8_t>(rng()));
            s.clear_region(top, left, top + static_cast<int>(rng() % 10),
                           left + static_cast<int>(rng() % 60));
        }
        s.set_cursor(static_cast<int>(rng() % kCols), static_cast<int>(rng() % kRows));
        if (frame % 7 == 0) s.cursor_off(); else s.cursor_on();
        em.feed(enc.encode(s.grid(), s.cursor_col(), s.cursor_row(), s.cursor_visible(), true));
        expect_shows(em, s.grid());
        // An ASSERT inside expect_shows() leaves only that function, so the test has to stop
        // itself here or each later frame would report the same damage again.
        if (HasFatalFailure()) return;
        EXPECT_EQ(em.cursor_visible, s.cursor_visible()) << frame;
        if (s.cursor_visible()) {
            EXPECT_EQ(em.cursor().row, s.cursor_row()) << frame;
            EXPECT_EQ(em.cursor().col, s.cursor_col()) << frame;
        }
    }
}

TEST(FrameEncoder, BarMoveCostsAFewDozenBytes) {
    FrameEncoder enc;
    Screen s;
    s.set_standard(0x19);
    s.clear_screen();
    for (int i = 0; i < 20; ++i) s.write_at(10, 3 + i, "C:\\HOME\\ANN\\DIR" + std::to_string(i));
    s.cursor_off();
    auto bar = [&](int row, uint8_t a) {
        for (int c = 10; c < 40; ++c) s.put(c, row, Cell{s.cell(c, row).ch, a});
    };
    bar(5, 0x47);
    std::string full = enc.encode(s.grid(), 0, 0, false, true);
    EXPECT_EQ(enc.encode(s.grid(), 0, 0, false, true), "");  // nothing changed, nothing sent

    bar(5, 0x19);
    bar(6, 0x47);
    // Two rows of 30 cells change, the old bar and the new one. Staying under 80 bytes for 60
    // cells rules out sending a colour or position per cell; runs must share them.
    std::string step = enc.encode(s.grid(), 0, 0, false, true);
    EXPECT_LT(step.size(), 80u) << step.size();
    EXPECT_LT(step.size() * 4, full.size());
    Emulator em;
    em.feed(full);
    em.feed(step);
    expect_shows(em, s.grid());
}

TEST(FrameEncoder, MonochromeUsesReverseAndBold) {
    FrameEncoder enc;
    Emulator em;
    Screen s;
    s.put(0, 0, Cell{'R', 0x70});
    s.put(1, 0, Cell{'B', 0x0F});
    s.put(2, 0, Cell{'H', 0x00});
    em.feed(enc.encode(s.grid(), 0, 0, false, false));
    EXPECT_TRUE(em.cell(0, 0).attrs.reverse);
    EXPECT_FALSE(em.cell(0, 0).attrs.bold);
    EXPECT_TRUE(em.cell(1, 0).attrs.bold);
    EXPECT_FALSE(em.cell(1, 0).attrs.reverse);
    EXPECT_EQ(em.cell(2, 0).chars[0], static_cast<uint32_t>(' '));  // black on black hides
}

TEST(Terminal, ColourDecision) {
    struct Case { const char* no_color; const char* term; const char* colorterm; bool colour; };
    // An empty no_color counts as not set, while a non-empty one wins even over colorterm. A
    // colorterm value in turn rescues a terminal such as vt100 that would be refused by name, and
    // no term at all means no colour.
    const Case cases[] = {
        {nullptr, "xterm-256color", nullptr, true}, {"1", "xterm-256color", "truecolor", false},
        {"", "xterm", nullptr, true},               {nullptr, "dumb", nullptr, false},
        {nullptr, "vt100", nullptr, false},         {nullptr, "vt220", nullptr, false},
        {nullptr, "xterm-mono", nullptr, false},    {nullptr, "linux", nullptr, true},
        {nullptr, nullptr, nullptr, false},         {nullptr, "vt100", "truecolor", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colour_terminal(c.no_color, c.term, c.colorterm), c.colour)
            << (c.term ? c.term : "(none)");
}

TEST(Terminal, CP437GlyphsRoundTrip) {
    EXPECT_EQ(cp437::to_utf8(0xC9), "\xe2\x95\x94");  // ╔
    EXPECT_EQ(cp437::to_utf8(0x01), "\xe2\x98\xba");  // ☺
    EXPECT_EQ(cp437::to_utf8(0xB0), "\xe2\x96\x91");  // ░
    // The loop starts at 0x20 because codes below it have glyphs that do not map back. The round
    // trip also demands distinct code points, so 0x20 and 0xFF cannot both become a plain space.
    for (int c = 0x20; c < 256; ++c) EXPECT_EQ(cp437::from_unicode(cp437::to_unicode(c)), c) << c;
    EXPECT_EQ(cp437::from_unicode(0x263A), -1);  // the smiley glyph is not Ctrl-A
}

// The terminal console in a child on a pty: a key arrives decoded, and however the child
// ends, the pty's modes are as they were before.
enum class Ending { Signal, Exit, Exception };

// The exception leaves this function and meets the noexcept of uncaught(), where the language
// calls std::terminate. That ends in abort, hence the SIGABRT the parent expects.
[[noreturn]] void fail_hard() { throw std::runtime_error("escaped"); }
// As an exception leaving main: nothing catches it (the test framework would).
[[noreturn]] void uncaught() noexcept { fail_hard(); }

void run_child(int slave, int report, Ending how) {
    dup2(slave, 0);
    dup2(slave, 1);
    auto con = std::make_unique<TerminalConsole>(TerminalOptions{});
    Screen s;
    s.write_at(0, 0, "ready");
    con->present(s);
    int key = con->read_key(5000);
    if (write(report, &key, sizeof key) != sizeof key) _exit(3);
    switch (how) {
        case Ending::Signal:
            for (;;) pause();
        case Ending::Exit:
            // std::exit does not destroy local variables, so a console still owned by con would
            // never run its destructor.
            set_console(std::move(con));  // held until exit, as a program holds it
            std::exit(0);
        case Ending::Exception:
            set_console(std::move(con));
            uncaught();
    }
}

// Reads until nothing has come for 0.2 seconds or the read fails. The set and the timeout are
// built anew each round because select() may change both. A pause longer than that looks like the
// end of output, which is why callers drain once more after waitpid().
std::string drain(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval tv{0, 200000};
        if (select(fd + 1, &set, nullptr, nullptr, &tv) <= 0) break;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

TEST(Terminal, PtyKeysAndModesRestoredOnEveryWayOut) {
    for (Ending how : {Ending::Signal, Ending::Exit, Ending::Exception}) {
        int master, slave;
        winsize ws{25, 80, 0, 0};
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        termios before;
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        int rep[2];
        ASSERT_EQ(pipe(rep), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // nothing left behind if the test dies
            close(master);
            close(rep[0]);
            run_child(slave, rep[1], how);
            _exit(0);
        }
        // With the parent's copy of the write end closed, a child that dies before reporting makes
        // the read below return end of file instead of blocking for good.
        close(rep[1]);
        std::string shown = drain(master);
        EXPECT_NE(shown.find("\x1b[?1049h"), std::string::npos);
        EXPECT_NE(shown.find("ready"), std::string::npos);
        termios during;
        tcgetattr(slave, &during);
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);

        ASSERT_EQ(write(master, "\x1b[1;5C", 6), 6);
        int key = 0;
        ASSERT_EQ(read(rep[0], &key, sizeof key), static_cast<ssize_t>(sizeof key));
        EXPECT_EQ(key, K_CTRL_RIGHT);
        if (how == Ending::Signal) kill(pid, SIGTERM);
        int status = 0;
        // Reading comes before waitpid(), since a child blocked on a full pty could not exit.
        std::string rest = drain(master);
        waitpid(pid, &status, 0);
        rest += drain(master);
        if (how == Ending::Signal) {
            // The child must still die of SIGTERM itself; restoring the tty and then exiting
            // normally would hide the cause from its parent.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        } else if (how == Ending::Exit) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
        }
        EXPECT_NE(rest.find("\x1b[?1049l"), std::string::npos) << static_cast<int>(how);
        termios after;
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << static_cast<int>(how);
        EXPECT_EQ(after.c_iflag, before.c_iflag) << static_cast<int>(how);
        EXPECT_EQ(after.c_oflag, before.c_oflag) << static_cast<int>(how);
        close(rep[0]);
        close(slave);
        close(master);
    }
}

}  // namespace

namespace {

TEST(Terminal, TooSmallTerminalWaitsForAResizeThenRedraws) {
    int master, slave;
    winsize small{24, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &small), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(master);
        dup2(slave, 0);
        dup2(slave, 1);
        TerminalConsole con{TerminalOptions{}};
        Screen s;
        s.write_at(0, 0, "drawn after the resize");
        con.present(s);
        _exit(0);
    }
    std::string first = drain(master);
    EXPECT_NE(first.find("Please make the terminal at least 80 x 25 (now 80x24)"), std::string::npos);
    EXPECT_EQ(first.find("drawn after"), std::string::npos);

    winsize big{30, 100, 0, 0};
    ioctl(master, TIOCSWINSZ, &big);
    // The pty is not the child's controlling terminal, so the kernel does not signal the size
    // change to it. The new size is set first, so that it is in place when the signal arrives.
    kill(pid, SIGWINCH);
    std::string second = drain(master);
    int status = 0;
    waitpid(pid, &status, 0);
    second += drain(master);
    EXPECT_NE(second.find("drawn after the resize"), std::string::npos);
    EXPECT_TRUE(WIFEXITED(status));
    close(slave);
    close(master);
}

}  // namespace

namespace {

bool raw_mode(int fd) {
    termios t;
    tcgetattr(fd, &t);
    return (t.c_lflag & (ICANON | ECHO)) == 0;
}

// suspend()/resume() and a stop signal from outside both give the tty back and take it
// again with a full redraw.
TEST(Terminal, GivesTheTtyBackAndTakesItAgain) {
    int master, slave;
    winsize ws{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    int cmd[2], rep[2];
    ASSERT_EQ(pipe(cmd), 0);
    ASSERT_EQ(pipe(rep), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setpgid(0, 0);  // a group of its own, so that a stop signal stops it
        close(master);
        // The child must drop its own copy of the write end, or its read loop would never see end
        // of file when the parent closes the other copy.
        close(cmd[1]);
        close(rep[0]);
        dup2(slave, 0);
        dup2(slave, 1);
        TerminalConsole con{TerminalOptions{}};
        Screen s;
        s.write_at(0, 0, "menu bar");
        con.present(s);
        char c;
        while (read(cmd[0], &c, 1) == 1) {
            if (c == 's') con.suspend();
            if (c == 'r') con.resume();
            if (c == 'p') con.poll_key();  // lets the console see what the signals told it
            if (c == 'p') con.present(s);
            if (write(rep[1], &c, 1) != 1) _exit(3);
        }
        _exit(0);
    }
    auto ask = [&](char c) {
        ASSERT_EQ(write(cmd[1], &c, 1), 1);
        char back = 0;
        ASSERT_EQ(read(rep[0], &back, 1), 1);
    };
    std::string out = drain(master);
    EXPECT_TRUE(raw_mode(slave));

    ask('s');
    EXPECT_FALSE(raw_mode(slave));
    EXPECT_NE(drain(master).find("\x1b[?1049l"), std::string::npos);
    // The child answers this order with resume() alone and no present(), so the redraw found below
    // has to come from resume() itself.
    ask('r');
    EXPECT_TRUE(raw_mode(slave));
    out = drain(master);
    EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(out.find("menu bar"), std::string::npos);  // everything sent again

    kill(pid, SIGTSTP);
    int status = 0;
    // WUNTRACED makes waitpid() return for a stop as well as an exit. Once it has, the child can
    // do nothing more, so the modes can be checked without a race.
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_FALSE(raw_mode(slave));
    drain(master);
    kill(pid, SIGCONT);
    ask('p');
    EXPECT_TRUE(raw_mode(slave));
    EXPECT_NE(drain(master).find("menu bar"), std::string::npos);

    close(cmd[1]);
    waitpid(pid, &status, 0);
    close(cmd[0]);
    close(rep[0]);
    close(rep[1]);
    close(slave);
    close(master);
}

}  // namespace

namespace {

// On the main screen the way out leaves the cursor where later lines belong: at the program's
// cursor, or under what the screen shows below it, scrolling only from the bottom row.
TEST(Terminal, MainScreenWayOutLeavesTheCursorBelowWhatWasShown) {
    // Rows and columns count from 0 here, from 1 in the escape sequences. Text on row 10 with the
    // cursor on row 3 ends on row 11, sent as 12;1. Under text on row 24 there is no row left, so
    // the cursor goes to 25;1 and a line feed scrolls.
    struct Case {
        int text_row, cursor_col, cursor_row;
        std::string tail;
    } cases[] = {
        {2, 0, 3, "\x1b[4;1H"},
        {2, 7, 2, "\x1b[3;8H"},
        {10, 0, 3, "\x1b[12;1H"},
        {24, 0, 3, "\x1b[25;1H\r\n"},
    };
    for (const Case& c : cases) {
        int master, slave;
        winsize ws{25, 80, 0, 0};
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(master);
            dup2(slave, 0);
            dup2(slave, 1);
            {
                TerminalOptions opts;
                opts.alternate_screen = false;
                // The console is destroyed at the end of this block, which is what sends the tail;
                // _exit() alone would run no destructor.
                TerminalConsole con{opts};
                Screen s;
                s.write_at(0, c.text_row, "shown");
                s.set_cursor(c.cursor_col, c.cursor_row);
                con.present(s);
            }
            _exit(0);
        }
        std::string out = drain(master);
        int status = 0;
        waitpid(pid, &status, 0);
        out += drain(master);
        // Without this check the subtraction below would wrap round on short output and substr()
        // would throw.
        ASSERT_GE(out.size(), c.tail.size());
        EXPECT_EQ(out.substr(out.size() - c.tail.size()), c.tail) << c.text_row << "," << c.cursor_row;
        close(slave);
        close(master);
    }
}

}  // namespace
