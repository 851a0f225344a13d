#include "runtime/console/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "runtime/console/cp437.h"
#include "runtime/console/keydecode.h"
#include "runtime/keys/keys.h"

namespace rt {

// ---------------------------------------------------------------------------------------
// Frame encoding

namespace {

constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // DOS colour number -> ANSI colour

void append_num(std::string& out, int n) {
    char buf[12];
    int len = std::snprintf(buf, sizeof buf, "%d", n);
    out.append(buf, static_cast<size_t>(len));
}

// Monochrome has nothing to show for black on black but a blank.
bool hidden_mono(uint8_t attr) { return (attr & 0x77) == 0; }

constexpr int kEraseRun = 8;  // shorter runs of blanks are cheaper sent as blanks

size_t cell_cost(const Cell& c) { return cp437::to_utf8(c.ch).size(); }

}  // namespace

void FrameEncoder::invalidate() {
    valid_ = false;
    col_ = row_ = -1;
    attr_ = -1;
    cursor_shown_ = -1;
}

void FrameEncoder::set_attr(std::string& out, uint8_t attr, bool colour) {
    if (attr_ == attr) return;
    if (!colour) {
        if (attr_ >= 0 && ((attr_ ^ attr) & 0xFF) == 0) return;
        int bg = (attr >> 4) & 7, fg = attr & 7;
        out += "\x1b[0";
        if (bg != 0) out += ";7";
        if (attr & 0x08) out += ";1";
        if (fg == 1 && bg == 0) out += ";4";
        out += 'm';
        attr_ = attr;
        return;
    }
    int fg = attr & 15, bg = (attr >> 4) & 15;
    out += "\x1b[";
    bool first = true;
    auto param = [&](int v) {
        if (!first) out += ';';
        append_num(out, v);
        first = false;
    };
    if (attr_ < 0) param(0);
    if (attr_ < 0 || (attr_ & 15) != fg) param((fg & 8 ? 90 : 30) + kAnsi[fg & 7]);
    if (attr_ < 0 || ((attr_ >> 4) & 15) != bg) param((bg & 8 ? 100 : 40) + kAnsi[bg & 7]);
    out += 'm';
    attr_ = attr;
}

void FrameEncoder::move_to(std::string& out, int col, int row, const Grid& cells, bool colour) {
    if (row_ == row && col_ == col) return;
    // Same row, a few cells ahead: sending those cells again is cheaper than a move,
    // provided they are in the colour the terminal writes in now.
    if (row_ == row && col_ >= 0 && col > col_ && col - col_ <= 4) {
        bool same = true;
        size_t cost = 0;
        for (int c = col_; c < col; ++c) {
            const Cell& cell = cells[static_cast<size_t>(row * kCols + c)];
            if (cell.attr != attr_ || (!colour && hidden_mono(cell.attr))) same = false;
            cost += cell_cost(cell);
        }
        if (same && cost <= 4) {
            for (int c = col_; c < col; ++c)
                out += cp437::to_utf8(cells[static_cast<size_t>(row * kCols + c)].ch);
            col_ = col;
            return;
        }
    }
    if (row_ == row && col_ >= 0) {
        if (col == 0) {
            out += '\r';
        } else if (col > col_) {
            out += "\x1b[";
            if (col - col_ > 1) append_num(out, col - col_);
            out += 'C';
        } else {
            out += "\x1b[";
            append_num(out, col + 1);
            out += 'G';
        }
    } else if (row == 0 && col == 0) {
        out += "\x1b[H";
    } else {
        out += "\x1b[";
        append_num(out, row + 1);
        if (col > 0) {
            out += ';';
            append_num(out, col + 1);
        }
        out += 'H';
    }
    row_ = row;
    col_ = col;
}

std::string FrameEncoder::encode(const Grid& cells, int cursor_col, int cursor_row,
                                 bool cursor_visible, bool colour) {
    std::string out;
    if (colour != colour_) {
        colour_ = colour;
        valid_ = false;
        attr_ = -1;
    }
    bool hid = false;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const Cell& cell = cells[static_cast<size_t>(r * kCols + c)];
            if (valid_ && cell == last_[static_cast<size_t>(r * kCols + c)]) continue;
            if (!hid && cursor_shown_ != 0) {
                out += "\x1b[?25l";  // no cursor flying over the screen while it is drawn
                cursor_shown_ = 0;
            }
            hid = true;
            move_to(out, c, r, cells, colour);
            set_attr(out, cell.attr, colour);
            // A long run of blanks in one colour: erase them instead of sending each one.
            // The erase takes the current background (as xterm, VTE, tmux and the Linux
            // console do), and leaves the cursor where it is.
            if (colour && cell.ch == ' ') {
                int end = c;
                while (end + 1 < kCols && cells[static_cast<size_t>(r * kCols + end + 1)] == cell)
                    ++end;
                if (end - c + 1 >= kEraseRun) {
                    out += "\x1b[";
                    append_num(out, end - c + 1);
                    out += 'X';
                    c = end;
                    continue;
                }
            }
            out += (!colour && hidden_mono(cell.attr)) ? std::string_view(" ")
                                                       : cp437::to_utf8(cell.ch);
            // Autowrap is off, so the last column keeps the cursor where it was written.
            if (c == kCols - 1)
                col_ = -1;
            else
                ++col_;
        }
    }
    last_ = cells;
    valid_ = true;
    if (cursor_visible) {
        move_to(out, cursor_col, cursor_row, cells, colour);
        if (cursor_shown_ != 1) {
            out += "\x1b[?25h";
            cursor_shown_ = 1;
        }
    } else if (cursor_shown_ != 0) {
        out += "\x1b[?25l";
        cursor_shown_ = 0;
    }
    return out;
}

bool colour_terminal(const char* no_color, const char* term, const char* colorterm) {
    if (no_color && *no_color) return false;
    if (colorterm && *colorterm) return true;
    if (!term || !*term) return false;
    std::string t = term;
    if (t == "dumb" || t.find("mono") != std::string::npos) return false;
    for (const char* plain : {"vt52", "vt100", "vt102", "vt220", "vt320", "vt420"}) {
        size_t n = strlen(plain);
        if (t.compare(0, n, plain) == 0 && (t.size() == n || t[n] == '-')) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The tty's modes, kept where signal handlers can reach them. Only async-signal-safe calls
// (write, tcsetattr) are made from the handlers.

namespace {

struct TtyState {
    volatile sig_atomic_t owned = 0;   // a console holds the tty (not suspended)
    volatile sig_atomic_t active = 0;  // our modes are applied right now
    int in_fd = -1, out_fd = -1;
    bool is_tty = false;
    struct termios saved{}, raw{};
    char enter[48] = {};
    size_t enter_len = 0;
    char leave[64] = {};
    size_t leave_len = 0;
    int pipe_rd = -1, pipe_wr = -1;  // signal handlers' news for the key loop
    bool main_screen = false;          // drawing on the main screen, not the alternate one
    // Where the way out leaves the cursor on the main screen (a row of kRows: scroll one line).
    volatile sig_atomic_t leave_row = kRows, leave_col = 0;
};

TtyState g_tty;

void write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                struct pollfd pf{fd, POLLOUT, 0};
                ::poll(&pf, 1, 100);
                continue;
            }
            return;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Leaves our modes in the reverse order of setting them: screen modes, then the termios.
void tty_leave() {
    if (!g_tty.active) return;
    g_tty.active = 0;
    write_all(g_tty.out_fd, g_tty.leave, g_tty.leave_len);
    if (g_tty.main_screen) {
        // On the main screen what follows (the shell's prompt, more lines) goes on where the
        // program's cursor stood, or below what the last frame showed under the cursor; only
        // past the bottom row does the screen scroll.
        int row = g_tty.leave_row, col = g_tty.leave_col;
        if (row >= 0 && row < kRows) {
            char mv[16] = "\x1b[";
            size_t n = 2;
            for (int v : {row + 1, col + 1}) {
                if (v >= 10) mv[n++] = char('0' + v / 10);
                mv[n++] = char('0' + v % 10);
                mv[n++] = v == row + 1 ? ';' : 'H';
            }
            write_all(g_tty.out_fd, mv, n);
        } else {
            static const char bottom[] = "\x1b[25;1H\r\n";
            write_all(g_tty.out_fd, bottom, sizeof bottom - 1);
        }
    }
    if (g_tty.is_tty) tcsetattr(g_tty.in_fd, TCSADRAIN, &g_tty.saved);
}

void tty_enter() {
    if (g_tty.active) return;
    if (g_tty.is_tty) tcsetattr(g_tty.in_fd, TCSADRAIN, &g_tty.raw);
    write_all(g_tty.out_fd, g_tty.enter, g_tty.enter_len);
    g_tty.active = 1;
}

void notify(char what) {
    if (g_tty.pipe_wr >= 0) {
        ssize_t r = ::write(g_tty.pipe_wr, &what, 1);
        (void)r;
    }
}

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE};
struct sigaction g_old[NSIG];
bool g_installed[NSIG] = {};
std::terminate_handler g_old_terminate = nullptr;
bool g_terminate_set = false;
const void* g_owner = nullptr;  // the console that holds the tty state
bool g_atexit_done = false;

void on_fatal(int sig) {
    int saved_errno = errno;
    tty_leave();
    // The program's previous handling of the signal, then the signal again.
    sigaction(sig, &g_old[sig], nullptr);
    g_installed[sig] = false;
    raise(sig);
    errno = saved_errno;
}

void on_tstp(int) {
    int saved_errno = errno;
    tty_leave();
    signal(SIGTSTP, SIG_DFL);
    // Blocked inside its own handler, the stop would wait for the handler's return and
    // find it installed again: unblock it so that it stops us here.
    sigset_t tstp, old_mask;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, &old_mask);
    raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    // Continued: take the tty again and ask for a full redraw.
    struct sigaction sa{};
    sa.sa_handler = on_tstp;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &sa, nullptr);
    if (g_tty.owned) tty_enter();
    notify('c');
    errno = saved_errno;
}

void on_cont(int) {
    int saved_errno = errno;
    // Stopped some other way, the shell may have reset the modes: apply them again.
    if (g_tty.owned) {
        g_tty.active = 0;
        tty_enter();
    }
    notify('c');
    errno = saved_errno;
}

void on_winch(int) {
    int saved_errno = errno;
    notify('w');
    errno = saved_errno;
}

void on_terminate() {
    tty_leave();
    if (g_old_terminate) g_old_terminate();
    abort();
}

void at_exit() { tty_leave(); }

void install(int sig, void (*fn)(int)) {
    if (g_installed[sig]) return;
    struct sigaction old{};
    sigaction(sig, nullptr, &old);
    // A signal the program's parent told us to ignore (nohup) stays ignored.
    if (old.sa_handler == SIG_IGN && sig != SIGWINCH && sig != SIGCONT) return;
    struct sigaction sa{};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, &g_old[sig]);
    g_installed[sig] = true;
}

void uninstall_all() {
    for (int sig = 1; sig < NSIG; ++sig)
        if (g_installed[sig]) {
            sigaction(sig, &g_old[sig], nullptr);
            g_installed[sig] = false;
        }
    if (g_terminate_set) {
        std::set_terminate(g_old_terminate);
        g_old_terminate = nullptr;
        g_terminate_set = false;
    }
}

// The terminal is gone: end as a hang-up does (exit if the hang-up signal is ignored).
[[noreturn]] void hang_up() {
    tty_leave();
    raise(SIGHUP);
    std::exit(1);
}

long long steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The console

TerminalConsole::TerminalConsole(const TerminalOptions& opts)
    : in_fd_(opts.in_fd >= 0 ? opts.in_fd : STDIN_FILENO),
      out_fd_(opts.out_fd >= 0 ? opts.out_fd : STDOUT_FILENO),
      alternate_(opts.alternate_screen) {
    if (g_tty.owned) tty_leave();  // a second console takes over from the first
    if (g_tty.pipe_rd >= 0) close(g_tty.pipe_rd);
    if (g_tty.pipe_wr >= 0) close(g_tty.pipe_wr);
    g_tty = TtyState{};
    g_owner = this;
    g_tty.in_fd = in_fd_;
    g_tty.out_fd = out_fd_;
    g_tty.is_tty = isatty(in_fd_) == 1 && tcgetattr(in_fd_, &g_tty.saved) == 0;

    std::string enter, leave;
    if (alternate_) enter += "\x1b[?1049h";
    enter += "\x1b[?7l";  // no autowrap: the last cell of row 25 must not scroll
    leave += "\x1b[0m\x1b[?25h\x1b[?7h";
    if (alternate_) leave += "\x1b[?1049l";
    g_tty.main_screen = !alternate_;
    memcpy(g_tty.enter, enter.data(), enter.size());
    g_tty.enter_len = enter.size();
    memcpy(g_tty.leave, leave.data(), leave.size());
    g_tty.leave_len = leave.size();

    if (g_tty.is_tty) {
        struct termios raw = g_tty.saved;
        raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON);
        raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        // ISIG off: Ctrl-C and Ctrl-Z are keys to the program, as on DOS.
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
        raw.c_cflag |= CS8;
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        g_tty.raw = raw;
    }

    int p[2];
    if (pipe(p) == 0) {
        for (int fd : p) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        g_tty.pipe_rd = p[0];
        g_tty.pipe_wr = p[1];
    }

    if (!g_atexit_done) {
        atexit(at_exit);
        g_atexit_done = true;
    }
    if (!g_terminate_set) {
        g_old_terminate = std::set_terminate(on_terminate);
        g_terminate_set = true;
    }
    for (int sig : kFatalSignals) install(sig, on_fatal);
    install(SIGTSTP, on_tstp);
    install(SIGCONT, on_cont);
    install(SIGWINCH, on_winch);

    owns_tty_ = true;
    g_tty.owned = 1;
    tty_enter();
}

TerminalConsole::~TerminalConsole() {
    if (g_owner != this) return;  // a later console took the tty over
    g_owner = nullptr;
    g_tty.owned = 0;
    tty_leave();
    uninstall_all();
    if (g_tty.pipe_rd >= 0) close(g_tty.pipe_rd);
    if (g_tty.pipe_wr >= 0) close(g_tty.pipe_wr);
    g_tty.pipe_rd = g_tty.pipe_wr = -1;
}

void TerminalConsole::send(const std::string& bytes) {
    if (bytes.empty()) return;
    write_all(out_fd_, bytes.data(), bytes.size());
    bytes_sent_ += bytes.size();
}

bool TerminalConsole::size_ok(int& w, int& h) const {
    struct winsize ws{};
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        return true;  // not a terminal that knows its size (a pipe): take it as big enough
    w = ws.ws_col;
    h = ws.ws_row;
    return w >= kCols && h >= kRows;
}

void TerminalConsole::wait_for_size(int w, int h) {
    for (;;) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "Please make the terminal at least 80 x 25 (now %dx%d)", w,
                      h);
        std::string out = "\x1b[0m\x1b[H\x1b[2J";
        out += msg;
        out += "\r\n(Ctrl-C ends the program.)";
        send(out);
        encoder_.invalidate();
        // Wait for a resize; keys typed meanwhile stay for later, except Ctrl-C, so that a
        // terminal that cannot grow is not a trap.
        struct pollfd pf[2] = {{g_tty.pipe_rd, POLLIN, 0}, {in_fd_, POLLIN, 0}};
        int n = ::poll(pf, 2, 1000);
        if (n > 0 && (pf[1].revents & POLLIN)) {
            char buf[256];
            ssize_t r = ::read(in_fd_, buf, sizeof buf);
            if (r > 0) {
                inbuf_.append(buf, static_cast<size_t>(r));
                last_byte_ms_ = steady_ms();
                if (memchr(buf, 3, static_cast<size_t>(r))) raise(SIGINT);
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                hang_up();
            }
        }
        if (n > 0 && (pf[0].revents & POLLIN)) {
            char buf[64];
            while (::read(g_tty.pipe_rd, buf, sizeof buf) > 0) {
            }
        }
        if (size_ok(w, h)) {
            send("\x1b[0m\x1b[2J");
            return;
        }
    }
}

void TerminalConsole::present(const Screen& s) {
    last_screen_ = &s;
    if (!g_tty.owned) return;  // suspended: the tty is someone else's now
    handle_events();
    int w = 0, h = 0;
    if (!size_ok(w, h)) wait_for_size(w, h);
    std::string out;
    if (!alternate_ && !main_cleared_) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        main_cleared_ = true;
    }
    out += encoder_.encode(s.grid(), s.cursor_col(), s.cursor_row(), s.cursor_visible(),
                           colour_display());
    if (!alternate_) {
        // The way out goes on at the cursor, unless the frame shows something below it.
        int below = -1;
        for (int r = kRows - 1; r > s.cursor_row() && below < 0; --r)
            for (int c = 0; c < kCols; ++c) {
                Cell cell = s.cell(c, r);
                if (cell.ch != ' ' && cell.ch != 0) {
                    below = r;
                    break;
                }
            }
        g_tty.leave_row = below < 0 ? s.cursor_row() : below + 1;
        g_tty.leave_col = below < 0 ? s.cursor_col() : 0;
    }
    int rung = s.bells_rung();
    if (rung < seen_bells_) seen_bells_ = 0;
    out.append(static_cast<size_t>(rung - seen_bells_), '\a');
    seen_bells_ = rung;
    send(out);
}

void TerminalConsole::handle_events() {
    if (g_tty.pipe_rd < 0) return;
    char buf[64];
    bool redraw = false;
    ssize_t n;
    while ((n = ::read(g_tty.pipe_rd, buf, sizeof buf)) > 0) redraw = true;
    if (redraw) {
        // A resize or a return from a stop: the terminal's contents are not ours to trust.
        encoder_.invalidate();
        if (!alternate_) main_cleared_ = false;
        else send("\x1b[0m\x1b[2J");
    }
}

void TerminalConsole::decode(bool timed_out) {
    if (inbuf_.empty()) return;
    term::Decoded d = term::decode_keys(inbuf_, timed_out);
    keys_.insert(keys_.end(), d.keys.begin(), d.keys.end());
    inbuf_.erase(0, d.consumed);
}

// Reads what the tty has, waiting at most wait_ms for the first byte.
void TerminalConsole::pull(int wait_ms) {
    struct pollfd pf[2] = {{in_fd_, POLLIN, 0}, {g_tty.pipe_rd, POLLIN, 0}};
    int n = ::poll(pf, g_tty.pipe_rd >= 0 ? 2 : 1, wait_ms);
    if (n <= 0) return;
    if (g_tty.pipe_rd >= 0 && (pf[1].revents & POLLIN)) {
        handle_events();
        if (last_screen_) present(*last_screen_);
    }
    if (pf[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[512];
        ssize_t r = ::read(in_fd_, buf, sizeof buf);
        if (r > 0) {
            inbuf_.append(buf, static_cast<size_t>(r));
            last_byte_ms_ = steady_ms();
        } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
            hang_up();
        }
    }
}

int TerminalConsole::read_key(int timeout_ms) {
    const long long deadline = timeout_ms < 0 ? -1 : steady_ms() + timeout_ms;
    for (;;) {
        decode(false);
        if (!keys_.empty()) break;
        long long now = steady_ms();
        if (!inbuf_.empty() && now - last_byte_ms_ >= term::kEscTimeoutMs) {
            decode(true);
            if (!keys_.empty()) break;
            continue;
        }
        if (deadline >= 0 && now >= deadline) return 0;
        long long wait = deadline < 0 ? -1 : deadline - now;
        if (!inbuf_.empty()) {
            long long esc_left = last_byte_ms_ + term::kEscTimeoutMs - now;
            if (wait < 0 || esc_left < wait) wait = esc_left;
        }
        pull(static_cast<int>(wait));
    }
    int k = keys_.front();
    keys_.erase(keys_.begin());
    return k;
}

int TerminalConsole::poll_key() {
    pull(0);
    decode(false);
    if (keys_.empty() && !inbuf_.empty() && steady_ms() - last_byte_ms_ >= term::kEscTimeoutMs)
        decode(true);
    if (keys_.empty()) return 0;
    int k = keys_.front();
    keys_.erase(keys_.begin());
    return k;
}

bool TerminalConsole::key_pending() {
    pull(0);
    decode(false);
    return !keys_.empty() || !inbuf_.empty();
}

void TerminalConsole::sleep_ms(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool TerminalConsole::colour_display() {
    return colour_terminal(getenv("NO_COLOR"), getenv("TERM"), getenv("COLORTERM"));
}

void TerminalConsole::suspend() {
    if (!g_tty.owned) return;
    g_tty.owned = 0;
    tty_leave();
}

void TerminalConsole::resume() {
    if (g_tty.owned) return;
    g_tty.owned = 1;
    tty_enter();
    encoder_.invalidate();
    main_cleared_ = false;
    if (alternate_) send("\x1b[0m\x1b[2J");
    if (last_screen_) present(*last_screen_);
}

std::unique_ptr<TerminalConsole> open_terminal(const TerminalOptions& opts) {
    return std::make_unique<TerminalConsole>(opts);
}

std::unique_ptr<Console> make_terminal_console(bool alternate_screen) {
    TerminalOptions o;
    o.alternate_screen = alternate_screen;
    return open_terminal(o);
}

}  // namespace rt
