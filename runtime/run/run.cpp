/*
 * Runs DOS-style command lines through a command interpreter started as a child process. run()
 * gives the child a pseudo-terminal, feeds its output to a libvterm emulator and copies the
 * resulting cells into the program's own screen, while keys travel the other way. The emulator
 * starts as a copy of the current screen, so the child draws over what was there. DOS state goes
 * to the child in its environment and comes back through a temporary file. exec_typed_command()
 * instead lends the child the real terminal and then ends the process.
 */
#include "runtime/run/run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <vterm.h>

#include "runtime/console/console.h"
#include "runtime/console/cp437.h"
#include "runtime/dosfs/dosfs.h"
#include "runtime/keys/keys.h"
#include "runtime/screen/screen.h"

// POSIX leaves it to the program to declare this.
extern char** environ;

namespace rt {

namespace {

// Outlives a single run, so that the exit code and swap flag can be asked for afterwards.
struct RunState {
    int exit_code = 0;
    // Only kept for last_run_swap_flag(); run() does not act on it.
    int swap = 0;
    std::string program_file;
};
RunState& state() {
    static RunState s;
    return s;
}

// DOS colour order is blue, green, cyan, red...; terminals count red, green, yellow, blue...
// The table is its own inverse.
constexpr int kSwapOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// How long a headless console's child must have been quiet before a scripted key goes to it:
// a script's keys belong to the waits of the program unless the child is waiting for one.
constexpr int kHeadlessQuietMs = 150;
constexpr int kHeadlessStartMs = 500;  // before its first output: a slow start is not a wait
// After the interpreter has ended, how long output of programs it left behind is still taken.
constexpr int kDrainMs = 200;
constexpr int kPresentEveryMs = 20;

// A steady clock, because the waits below would go wrong if the time of day were set while a child
// runs.
long long steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool executable(const std::string& p) {
    // The regular-file test is needed because a directory can also pass the X_OK check.
    struct stat st;
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(p.c_str(), X_OK) == 0;
}

std::string dir_of(const std::string& p) {
    // "kcommand" gives ".", "/kcommand" gives "/", and "/usr/bin/kcommand" gives "/usr/bin".
    size_t cut = p.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : p.substr(0, cut);
}

std::string search_host_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "";
    size_t start = 0;
    for (;;) {
        size_t end = all.find(':', start);
        std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry in PATH means the current directory. With PATH unset or empty the loop
        // still runs once and tries just that.
        std::string cand = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (executable(cand)) return cand;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

// Hands a key to the child through vterm, which knows the modes the child switched on
// (application cursor keys, newline mode).
void send_key(VTerm* vt, int key) {
    struct Named {
        int code;
        VTermKey vkey;
        int mod;
    };
    // Searched before the plain characters at the end, so a code listed here goes out as a named
    // key, for which vterm picks the byte sequence, and not as a bare control code.
    static const Named named[] = {
        {K_ENTER, VTERM_KEY_ENTER, VTERM_MOD_NONE},
        {K_TAB, VTERM_KEY_TAB, VTERM_MOD_NONE},
        {K_SHIFT_TAB, VTERM_KEY_TAB, VTERM_MOD_SHIFT},
        {K_BS, VTERM_KEY_BACKSPACE, VTERM_MOD_NONE},
        {K_ESC, VTERM_KEY_ESCAPE, VTERM_MOD_NONE},
        {K_UP, VTERM_KEY_UP, VTERM_MOD_NONE},
        {K_DOWN, VTERM_KEY_DOWN, VTERM_MOD_NONE},
        {K_LEFT, VTERM_KEY_LEFT, VTERM_MOD_NONE},
        {K_RIGHT, VTERM_KEY_RIGHT, VTERM_MOD_NONE},
        {K_HOME, VTERM_KEY_HOME, VTERM_MOD_NONE},
        {K_END, VTERM_KEY_END, VTERM_MOD_NONE},
        {K_PGUP, VTERM_KEY_PAGEUP, VTERM_MOD_NONE},
        {K_PGDN, VTERM_KEY_PAGEDOWN, VTERM_MOD_NONE},
        {K_INS, VTERM_KEY_INS, VTERM_MOD_NONE},
        {K_DEL, VTERM_KEY_DEL, VTERM_MOD_NONE},
        {K_CTRL_UP, VTERM_KEY_UP, VTERM_MOD_CTRL},
        {K_CTRL_DOWN, VTERM_KEY_DOWN, VTERM_MOD_CTRL},
        {K_CTRL_LEFT, VTERM_KEY_LEFT, VTERM_MOD_CTRL},
        {K_CTRL_RIGHT, VTERM_KEY_RIGHT, VTERM_MOD_CTRL},
        {K_CTRL_HOME, VTERM_KEY_HOME, VTERM_MOD_CTRL},
        {K_CTRL_END, VTERM_KEY_END, VTERM_MOD_CTRL},
        {K_CTRL_PGUP, VTERM_KEY_PAGEUP, VTERM_MOD_CTRL},
        {K_CTRL_PGDN, VTERM_KEY_PAGEDOWN, VTERM_MOD_CTRL},
        {K_CTRL_INS, VTERM_KEY_INS, VTERM_MOD_CTRL},
        {K_CTRL_DEL, VTERM_KEY_DEL, VTERM_MOD_CTRL},
        {K_ALT_UP, VTERM_KEY_UP, VTERM_MOD_ALT},
        {K_ALT_DOWN, VTERM_KEY_DOWN, VTERM_MOD_ALT},
        {K_ALT_LEFT, VTERM_KEY_LEFT, VTERM_MOD_ALT},
        {K_ALT_RIGHT, VTERM_KEY_RIGHT, VTERM_MOD_ALT},
        {K_ALT_HOME, VTERM_KEY_HOME, VTERM_MOD_ALT},
        {K_ALT_END, VTERM_KEY_END, VTERM_MOD_ALT},
        {K_ALT_PGUP, VTERM_KEY_PAGEUP, VTERM_MOD_ALT},
        {K_ALT_PGDN, VTERM_KEY_PAGEDOWN, VTERM_MOD_ALT},
        {K_ALT_INS, VTERM_KEY_INS, VTERM_MOD_ALT},
        {K_ALT_DEL, VTERM_KEY_DEL, VTERM_MOD_ALT},
        {K_F11, static_cast<VTermKey>(VTERM_KEY_FUNCTION_0 + 11), VTERM_MOD_NONE},
        {K_F12, static_cast<VTermKey>(VTERM_KEY_FUNCTION_0 + 12), VTERM_MOD_NONE},
    };
    for (const Named& n : named) {
        if (n.code == key) {
            vterm_keyboard_key(vt, n.vkey, static_cast<VTermModifier>(n.mod));
            return;
        }
    }
    struct FRange {
        int base;
        int mod;
    };
    for (FRange r : {FRange{K_F1, VTERM_MOD_NONE}, FRange{K_SHIFT_F1, VTERM_MOD_SHIFT},
                     FRange{K_CTRL_F1, VTERM_MOD_CTRL}, FRange{K_ALT_F1, VTERM_MOD_ALT}}) {
        if (key >= r.base && key < r.base + 10) {
            // The ten codes from each base are F1 to F10: K_F1 + 4 becomes function key 5. F11 and
            // F12 are in the table above.
            vterm_keyboard_key(vt, static_cast<VTermKey>(VTERM_KEY_FUNCTION_0 + key - r.base + 1),
                               static_cast<VTermModifier>(r.mod));
            return;
        }
    }
    if (key >= K_ALT_1 && key < K_ALT_1 + 10) {
        // The remainder turns the tenth code into 0: K_ALT_1 gives '1', K_ALT_1 + 8 gives '9' and
        // K_ALT_1 + 9 gives '0'.
        vterm_keyboard_unichar(vt, static_cast<uint32_t>('0' + (key - K_ALT_1 + 1) % 10),
                               VTERM_MOD_ALT);
        return;
    }
    // Finds the letter by asking alt_letter for each one, so nothing here depends on how those
    // codes are laid out.
    for (char c = 'a'; c <= 'z'; ++c) {
        if (alt_letter(c) == key) {
            vterm_keyboard_unichar(vt, static_cast<uint32_t>(c), VTERM_MOD_ALT);
            return;
        }
    }
    // A code that matched nothing above and is no character is dropped without a sound.
    if (key > 0 && key < 256) {
        // Control codes go as they are; characters above 127 are CP437 typed on the program's
        // keyboard, which host programs read as UTF-8.
        char32_t u = key < 128 ? static_cast<char32_t>(key) : cp437::to_unicode(static_cast<uint8_t>(key));
        vterm_keyboard_unichar(vt, static_cast<uint32_t>(u), VTERM_MOD_NONE);
    }
}

// Picks the closest of the 16 base colours by squared distance in red, green and blue. The colour
// passed in must already be RGB, and on a tie the lower index wins.
int nearest_palette(const VTermState* st, const VTermColor& c) {
    int best = 7;
    long best_d = LONG_MAX;
    for (int i = 0; i < 16; ++i) {
        VTermColor p;
        vterm_state_get_palette_color(st, i, &p);
        vterm_state_convert_color_to_rgb(st, &p);
        long dr = p.rgb.red - c.rgb.red, dg = p.rgb.green - c.rgb.green, db = p.rgb.blue - c.rgb.blue;
        long d = dr * dr + dg * dg + db * db;
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

// A cell's colour as an ANSI palette index; -1 for the terminal's default colour.
int ansi_index(const VTermState* st, VTermColor c, bool fg) {
    // The default test has to come first, since a default colour also carries a real colour value
    // and would otherwise be matched to the palette.
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) return c.indexed.idx;
    vterm_state_convert_color_to_rgb(st, &c);
    return nearest_palette(st, c);
}

// The child's terminal: libvterm over a screen that starts as the program's.
class Emulator {
public:
    // Sets vterm up in the order it needs: the callbacks go in before the reset, and the reset
    // comes before any input is fed.
    Emulator() : vt_(vterm_new(kRows, kCols)) {
        vterm_set_utf8(vt_, 1);
        vterm_output_set_callback(vt_, &Emulator::on_output, this);
        st_ = vterm_obtain_state(vt_);
        vscreen_ = vterm_obtain_screen(vt_);
        // Static because libvterm keeps the pointer and not a copy of the table.
        static const VTermScreenCallbacks cbs = {
            nullptr, nullptr, nullptr, &Emulator::on_prop, &Emulator::on_bell, nullptr, nullptr, nullptr,
        };
        vterm_screen_set_callbacks(vscreen_, &cbs, this);
        vterm_screen_enable_altscreen(vscreen_, 1);
        vterm_screen_reset(vscreen_, 1);
        // Makes bold text in one of the eight dark colours come out bright.
        vterm_state_set_bold_highbright(st_, 1);
    }
    // Frees the state and screen objects too, as they belong to vt_.
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // The program's screen becomes the terminal's: every cell, the cursor and the current
    // colour, which is also what "default colour" means to the child.
    void prime(const Screen& s) {
        default_attr_ = s.standard();
        std::string b = "\x1b[?7h";
        int cur = -1;
        for (int row = 0; row < kRows; ++row) {
            // Each row is addressed on its own, so the wrap left pending by a character in the
            // last column is cancelled and the picture cannot scroll.
            b += "\x1b[" + std::to_string(row + 1) + ";1H";
            for (int col = 0; col < kCols; ++col) {
                Cell c = s.cell(col, row);
                // A colour sequence is sent only where the attribute changes; -1 matches no
                // attribute and so forces the first one.
                if (c.attr != cur) {
                    b += sgr_for_attr(c.attr);
                    cur = c.attr;
                }
                b += cp437::to_utf8(c.ch);
            }
        }
        // Terminal positions count from 1, the screen model's from 0.
        b += "\x1b[" + std::to_string(s.cursor_row() + 1) + ";" + std::to_string(s.cursor_col() + 1) + "H";
        b += sgr_for_attr(s.standard());
        b += s.cursor_visible() ? "\x1b[?25h" : "\x1b[?25l";
        cursor_visible_ = s.cursor_visible();
        feed(b.data(), b.size());
        out_.clear();  // nothing the priming made vterm answer belongs to the child
    }

    void feed(const char* bytes, size_t n) { vterm_input_write(vt_, bytes, n); }
    void key(int code) { send_key(vt_, code); }

    // Copies the terminal's cells into the screen model.
    void copy_to(Screen& s) {
        vterm_screen_flush_damage(vscreen_);
        // A DOS attribute holds the text colour in the low four bits and the background in the
        // high four: 0x1F is colour 15 on colour 1.
        const int dfg = default_attr_ & 0x0F, dbg = default_attr_ >> 4;
        for (int row = 0; row < kRows; ++row) {
            for (int col = 0; col < kCols; ++col) {
                VTermScreenCell vc;
                if (!vterm_screen_get_cell(vscreen_, VTermPos{row, col}, &vc)) continue;
                int f = ansi_index(st_, vc.fg, true);
                int bg = ansi_index(st_, vc.bg, false);
                // Swaps the low three bits and keeps the bright bit: ANSI 12, bright blue, becomes
                // 8 | 1 = 9 in DOS order.
                int fd = f < 0 ? dfg : (f & 8) | kSwapOrder[f & 7];
                int bd = bg < 0 ? dbg : (bg & 8) | kSwapOrder[bg & 7];
                // Bold is applied before the swap for reverse video, so that it brightens the
                // letter's own colour, which reverse then turns into the background.
                if (vc.attrs.bold && fd < 8) fd |= 8;
                if (vc.attrs.reverse) std::swap(fd, bd);
                Cell c;
                // vterm marks the right half of a double-width character with -1; it has no
                // character of its own and becomes a blank.
                c.ch = vc.chars[0] == static_cast<uint32_t>(-1) ? ' ' : cp437_from_child(vc.chars[0]);
                c.attr = static_cast<uint8_t>((bd << 4) | fd);
                s.put(col, row, c);
            }
        }
        VTermPos pos;
        vterm_state_get_cursorpos(st_, &pos);
        s.set_cursor(pos.col < kCols ? pos.col : kCols - 1, pos.row < kRows ? pos.row : kRows - 1);
        if (cursor_visible_) s.cursor_on();
        else s.cursor_off();
        // Bells are counted as output arrives and rung here, once the cells they came with are in
        // the screen model.
        for (; bells_ > 0; --bells_) s.bell();
    }

    // Bytes vterm wants sent to the child: encoded keys and answers to its queries. The caller
    // takes out what it has written.
    std::string& output() { return out_; }

private:
    static void on_output(const char* s, size_t len, void* user) {
        static_cast<Emulator*>(user)->out_.append(s, len);
    }
    static int on_prop(VTermProp prop, VTermValue* val, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursor_visible_ = val->boolean;
        return 1;
    }
    static int on_bell(void* user) {
        ++static_cast<Emulator*>(user)->bells_;
        return 1;
    }

    VTerm* vt_;
    VTermState* st_ = nullptr;
    VTermScreen* vscreen_ = nullptr;
    std::string out_;
    uint8_t default_attr_ = 0x07;
    bool cursor_visible_ = true;
    int bells_ = 0;
};

// Owns one descriptor and closes it when the scope ends; it cannot be copied, which would close
// the same number twice.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Everything the child needs, built before fork() so that the child only calls what is safe.
struct ChildSpec {
    std::vector<std::string> argv, env;
    std::string cwd;
    // Stays empty when no file was made, and take_state_back then does nothing.
    std::string state_file;
};

// in_pty: the child runs in our terminal emulator (its TERM is ours); otherwise it takes
// over the program's own terminal.
ChildSpec child_spec(const std::string& line, bool in_pty) {
    ChildSpec c;
    std::string comspec = comspec_host_path();
    if (comspec.empty()) comspec = "kcommand";
    c.argv = {comspec, "/C", line};
    for (char** e = environ; e && *e; ++e) {
        std::string kv = *e;
        std::string k = kv.substr(0, kv.find('='));
        // The child's terminal is ours, whatever the program itself runs in.
        if (k == dos::kStateEnv || k == dos::kStateFileEnv) continue;
        // These describe the outer terminal. In the emulator TERM is set afresh below, and the
        // size comes from the pseudo-terminal.
        if (in_pty && (k == "TERM" || k == "COLUMNS" || k == "LINES")) continue;
        c.env.push_back(kv);
    }
    if (in_pty) c.env.push_back("TERM=xterm-256color");
    c.env.push_back(std::string(dos::kStateEnv) + "=" + dos::save_state());
    if (in_pty) {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/kxrunXXXXXX";
        // mkostemp writes the final name over the X's in name. The empty file stays on disk for
        // the child to fill. If it cannot be made, the run goes on without state coming back.
        int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            c.state_file = name;
            c.env.push_back(std::string(dos::kStateFileEnv) + "=" + name);
        }
    }
    // Empty when the current DOS directory has no host path; the chdir in the child is then left
    // out.
    c.cwd = dos::to_host(dos::current_path()).value_or("");
    return c;
}

// The pointers lead into the strings of v, so v must outlive the result and stay unchanged. The
// closing null is what execve needs to find the end.
std::vector<char*> c_array(std::vector<std::string>& v) {
    std::vector<char*> out;
    for (auto& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Loads what the interpreter left and removes the file. Each way out of run() has to pass here
// once child_spec has made the file, or it stays behind.
void take_state_back(const std::string& file) {
    if (file.empty()) return;
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // An interpreter that is not ours leaves the file empty: the state stays as it was.
    if (!text.empty()) dos::load_state(text);
    ::unlink(file.c_str());
}

void write_all(int fd, std::string& buf) {
    while (!buf.empty()) {
        ssize_t n = ::write(fd, buf.data(), buf.size());
        if (n > 0) {
            buf.erase(0, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The child is not reading at the moment. The rest stays in buf, and the loop in run()
        // then polls for room to write it.
        if (n < 0 && errno == EAGAIN) return;
        buf.clear();  // the child's terminal is gone
        return;
    }
}

}  // namespace

void set_program_file(const std::string& dos_path) { state().program_file = dos_path; }

int last_run_exit_code() { return state().exit_code; }
int last_run_swap_flag() { return state().swap; }

std::string comspec_host_path() {
    // COMSPEC, when set, decides alone, even if it leads nowhere. Otherwise kcommand is looked for
    // beside the program's DOS file and then beside the running executable.
    if (const char* c = std::getenv("COMSPEC"); c && *c) {
        std::string s = c;
        // A slash marks a host path, used as it is; a backslash or colon marks a DOS path to
        // convert; a bare name is searched for in PATH.
        if (s.find('/') != std::string::npos) return s;
        if (s.find('\\') != std::string::npos || s.find(':') != std::string::npos)
            return dos::to_host(s).value_or("");
        return search_host_path(s);
    }
    const std::string& prog = state().program_file;
    size_t cut = prog.rfind('\\');
    if (cut != std::string::npos) {
        std::string dir = prog.substr(0, cut);
        // "C:\PROG.EXE" is cut to "C:", which on a drive means its current directory; the added
        // backslash makes it the root.
        if (dir.size() == 2) dir += '\\';
        if (auto host = dos::to_host(dir)) {
            // A root of "/" is left out, so the result does not begin with two slashes.
            std::string cand = (*host == "/" ? std::string() : *host) + "/kcommand";
            if (executable(cand)) return cand;
        }
    }
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        // readlink does not end the text itself; the size passed above kept one byte free for
        // this.
        buf[n] = 0;
        std::string cand = dir_of(buf) + "/kcommand";
        if (executable(cand)) return cand;
    }
    return "";
}

// Runs line to its end and returns its exit code, or 127 if no terminal, process or interpreter
// could be had. The calling thread stays in the loop below until then.
int run(const std::string& line, int swap) {
    RunState& rs = state();
    rs.exit_code = 0;
    rs.swap = swap;

    Screen& scr = screen();
    Emulator emu;
    emu.prime(scr);

    ChildSpec child = child_spec(line, true);
    // Built before fork(), as the child should not allocate memory between fork and execve.
    std::vector<char*> argv = c_array(child.argv), envp = c_array(child.env);

    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_row = kRows;
    ws.ws_col = kCols;
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        take_state_back(child.state_file);
        scr.write("Unable to open a terminal for the program.");
        scr.newline();
        rs.exit_code = 127;
        return rs.exit_code;
    }
    // From here on each return closes the master. It is also marked close-on-exec, so the
    // interpreter does not inherit it.
    Fd master_fd(master);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);

    pid_t pid = ::fork();
    // In the child setsid has to come before TIOCSCTTY, because only a session leader can take a
    // controlling terminal. With it, Ctrl-C typed to the child becomes a signal on its side.
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        // Nothing else of the program's goes with it: the real tty is not the child's to read.
        ::close_range(3, ~0U, 0);
        // Blocked and ignored signals survive execve, so both are put back to the defaults;
        // otherwise the interpreter would start with this program's settings.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGWINCH})
            ::signal(sig, SIG_DFL);
        if (!child.cwd.empty() && ::chdir(child.cwd.c_str()) != 0) {
            // The interpreter still runs, in the program's own directory.
        }
        ::execve(argv[0], argv.data(), envp.data());
        // Written with write() and left through _exit, so that the parent's stdio buffers and exit
        // handlers, copied by fork, are not run here.
        static const char msg[] = "Unable to start the command interpreter\r\n";  // exit 127
        ssize_t ignored = ::write(2, msg, sizeof msg - 1);
        (void)ignored;
        ::_exit(127);
    }
    ::close(slave);
    if (pid < 0) {
        take_state_back(child.state_file);
        scr.write("Not enough memory to run the program.");
        scr.newline();
        rs.exit_code = 127;
        return rs.exit_code;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    Console& con = console();
    // Below 0 there is no keyboard to poll, and keys come from a script.
    const int in_fd = con.input_fd();
    // Starts at the launch, so the longer wait before the first output is measured from here.
    long long last_output = steady_ms();
    bool any_output = false;
    auto quiet_needed = [&] { return any_output ? kHeadlessQuietMs : kHeadlessStartMs; };
    long long last_present = 0;
    // -1 while the child runs, then the time its end was noticed, from which the drain time
    // counts.
    long long reaped_at = -1;
    bool dirty = false, eof = false;
    int status = 0;
    std::string& out = emu.output();

    auto present = [&] {
        emu.copy_to(scr);
        con.present(scr);
        last_present = steady_ms();
        dirty = false;
    };

    for (;;) {
        if (!out.empty()) write_all(master, out);

        long long now = steady_ms();
        // Even with nothing to do the loop wakes every 50 ms, because the child's end is found by
        // asking waitpid and not through a descriptor.
        int timeout = 50;
        // Unshown output shortens the wait to what is left of the 20 ms: 5 ms after the last
        // picture the timeout is 15.
        if (dirty) timeout = static_cast<int>(std::max(0LL, kPresentEveryMs - (now - last_present)));
        if (in_fd < 0 && reaped_at < 0 && con.key_pending())
            timeout = std::min<int>(timeout, static_cast<int>(std::max(0LL, quiet_needed() - (now - last_output))));
        if (reaped_at >= 0) timeout = std::min<int>(timeout, static_cast<int>(std::max(0LL, kDrainMs - (now - reaped_at))));

        pollfd fds[2];
        int nfds = 0;
        // POLLOUT is asked for only while bytes are left over; a terminal with room would
        // otherwise end each poll at once.
        fds[nfds++] = pollfd{master, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0};
        if (in_fd >= 0 && reaped_at < 0) fds[nfds++] = pollfd{in_fd, POLLIN, 0};
        int pr = ::poll(fds, static_cast<nfds_t>(nfds), timeout);
        if (pr < 0 && errno != EINTR) break;

        // A hang-up or error is read as well, so that the last output is taken and the end is seen
        // in the result of read.
        if (pr > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[8192];
            // Reads until nothing is left. This can stop only because the master was made
            // non-blocking; otherwise the last read would hang.
            for (;;) {
                ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0) {
                    emu.feed(buf, static_cast<size_t>(n));
                    dirty = true;
                    last_output = steady_ms();
                    any_output = true;
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && errno == EAGAIN) break;
                // The parent closed its own slave right after the fork; while it held one, this
                // end would not be reported.
                eof = true;  // EIO: every holder of the child's terminal has closed it
                break;
            }
        }

        // Keys typed meanwhile go to the child.
        if (reaped_at < 0 && !eof) {
            if (in_fd >= 0) {
                for (int k; (k = con.poll_key()) != 0;) emu.key(k);
            } else if (con.key_pending() && steady_ms() - last_output >= quiet_needed()) {
                // One key at a time, and the quiet time then starts anew, so the child can react
                // before the next scripted key arrives.
                if (int k = con.poll_key()) emu.key(k);
                last_output = steady_ms();
            }
        }

        if (reaped_at < 0) {
            // Once the terminal is closed there is nothing more to show, so waiting without a
            // limit is enough; before that the call must not block.
            pid_t w = ::waitpid(pid, &status, eof ? 0 : WNOHANG);
            if (w == pid || (w < 0 && errno == ECHILD)) reaped_at = steady_ms();
        }
        if (eof && reaped_at >= 0) break;
        // A program left in the background can hold the terminal open long after the interpreter
        // has gone; this limits the wait for it.
        if (reaped_at >= 0 && steady_ms() - reaped_at >= kDrainMs) break;
        if (dirty && steady_ms() - last_present >= kPresentEveryMs) present();
    }
    if (reaped_at < 0) {
        // Reached when poll failed while the child still ran. The status is needed below, and the
        // child must not remain a zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Shows output that came in within the last 20 ms and was held back in the loop.
    present();

    // A child ended by a signal gets 128 plus its number, as shells do it: SIGKILL, 9, gives 137.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
    rs.exit_code = code & 0xFFFF;
    take_state_back(child.state_file);
    return rs.exit_code;
}

// Returns only if fork fails. Otherwise the process ends here, without destructors or exit
// handlers.
void exec_typed_command(const std::string& text) {
    ChildSpec child = child_spec(text, false);
    std::vector<char*> argv = c_array(child.argv), envp = c_array(child.env);
    console().suspend();
    // Buffered output has to go out now, since _exit below does not flush it, and it should appear
    // before the interpreter's.
    std::fflush(nullptr);
    // The program ends with 0 once the text has run, as when DOS ran it after the program:
    // the interpreter runs as a child in the same terminal while this process waits.
    struct sigaction ignore {}, old_int {}, old_quit {};
    // Ctrl-C in the shared terminal reaches both processes. The waiting parent ignores it, while
    // the child restores the old handling, because an ignored signal would stay ignored after
    // execve.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &old_int);
    ::sigaction(SIGQUIT, &ignore, &old_quit);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::sigaction(SIGINT, &old_int, nullptr);
        ::sigaction(SIGQUIT, &old_quit, nullptr);
        if (!child.cwd.empty() && ::chdir(child.cwd.c_str()) != 0) {
            // Run it where the program is; the interpreter takes its DOS directory from the state.
        }
        ::execve(argv[0], argv.data(), envp.data());
        std::fprintf(stderr, "Unable to start the command interpreter %s: %s\n", argv[0],
                     std::strerror(errno));
        ::_exit(127);
    }
    if (pid < 0) {
        std::fprintf(stderr, "Unable to start the command interpreter %s: %s\n", argv[0],
                     std::strerror(errno));
        return;
    }
    int status = 0;
    // Waits again if a signal breaks in; the status itself is not used.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(0);
}

// The bytes a child would receive for a key, found with a vterm made for this one call and freed
// again.
std::string key_bytes(int key, bool application_cursor) {
    VTerm* vt = vterm_new(kRows, kCols);
    vterm_set_utf8(vt, 1);
    std::string out;
    vterm_output_set_callback(
        vt, [](const char* s, size_t len, void* user) { static_cast<std::string*>(user)->append(s, len); }, &out);
    vterm_screen_reset(vterm_obtain_screen(vt), 1);
    if (application_cursor) {
        // Switches on application cursor keys as a child would: K_UP then gives ESC O A in place
        // of ESC [ A.
        static const char decckm[] = "\x1b[?1h";
        vterm_input_write(vt, decckm, sizeof decckm - 1);
    }
    // Removes anything the setup made vterm answer, so that only the key's bytes are returned.
    out.clear();
    send_key(vt, key);
    vterm_free(vt);
    return out;
}

unsigned char cp437_from_child(char32_t u) {
    // An empty cell holds 0 and is shown as a blank.
    if (u == 0) return ' ';
    int c = cp437::from_unicode(u);
    if (c >= 0) return static_cast<unsigned char>(c);
    // Codes 1 to 31 have pictures in CP437, such as the arrows and card suits. They are tried when
    // the normal lookup finds nothing; what is still unknown becomes '?'.
    for (int i = 1; i < 32; ++i)
        if (cp437::to_unicode(static_cast<uint8_t>(i)) == u) return static_cast<unsigned char>(i);
    return '?';
}

// Takes palette numbers from 0 to 15. Red text, 1, on blue, 4, becomes 4 on 1 in DOS order, which
// is 0x14. The default colour's -1 has to be dealt with before the call.
unsigned char dos_attr_from_ansi(int fg, int bg) {
    int f = (fg & 8) | kSwapOrder[fg & 7];
    int b = (bg & 8) | kSwapOrder[bg & 7];
    return static_cast<unsigned char>((b << 4) | f);
}

// The reverse direction. 0x1E is colour 14 on 1 and gives 93 and 44, bright yellow on blue. The
// leading 0 clears bold and reverse left over from earlier output.
std::string sgr_for_attr(unsigned char attr) {
    int f = attr & 0x0F, b = attr >> 4;
    int fa = kSwapOrder[f & 7] + (f & 8 ? 90 : 30);
    int ba = kSwapOrder[b & 7] + (b & 8 ? 100 : 40);
    return "\x1b[0;" + std::to_string(fa) + ";" + std::to_string(ba) + "m";
}

}  // namespace rt
