/*
 * Runs DOS-style command lines on file descriptors, whether they come from the prompt, from a /C
 * argument or from batch files. execute_line expands the variables, run_pipeline splits the line
 * at pipes, execute_segment applies the redirections of one stage, and dispatch hands the command
 * to Builtins or else to Launcher. IF and FOR send the command they carry through execute_segment
 * again, and start_batch feeds the lines of a batch file back into execute_line. base_ holds the
 * descriptors the interpreter was given and io_ those of the command now running, so code that
 * changes io_ must put it back.
 */
#include "command/interp.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "command/internal.h"
#include "runtime/dosfs/dosfs.h"
#include "runtime/dosfs/dosnames.h"

extern char** environ;

namespace cmd {

// Set to 1 by the SIGINT handler and cleared by the code that has dealt with the break. The type
// lets a handler write it while the read loops still see the change.
volatile sig_atomic_t g_break = 0;

namespace {

// Empty pieces are kept: "A;;B" gives "A", "" and "B", and an empty string gives one empty piece.
// child_path() skips those itself.
std::vector<std::string> split_on(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// One word of an IF condition; double quotes hold blanks; stops before "==" when asked.
std::string cond_word(const std::string& s, size_t& i, bool stop_at_eq) {
    // The quotes stay in the word, so "" counts as two characters and not as an empty word, which
    // do_if would refuse. This is what lets IF "%1"=="" work when %1 is missing. On return, i
    // stands on the character that stopped the scan.
    std::string w;
    bool quoted = false;
    while (i < s.size()) {
        char c = s[i];
        if (!quoted && (c == ' ' || c == '\t')) break;
        if (!quoted && stop_at_eq && c == '=' && i + 1 < s.size() && s[i + 1] == '=') break;
        if (c == '"') quoted = !quoted;
        w += c;
        ++i;
    }
    return w;
}

void skip_blanks(const std::string& s, size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

bool exists_for_if(const std::string& f) {
    if (f.empty()) return false;
    if (device_of(f) != Device::None) return true;
    // "IF EXIST DIR\NUL" is the DOS way to ask for a directory.
    std::string dir = dir_part(f), name = name_part(f);
    if (!dir.empty() && device_of(name) == Device::Nul) {
        // The last backslash goes unless it marks a root: "C:\WORK\" becomes "C:\WORK", while "\"
        // and "C:\" stay as they are, because without it they would no longer name the root
        // directory.
        if (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':') dir.pop_back();
        return rt::dos::dir_exists(dir);
    }
    if (rt::dos::has_wildcards(f)) return !rt::dos::find_all(f, 0).empty();
    return rt::dos::file_exists(f);
}

}  // namespace

// ---- I/O helpers -------------------------------------------------------------------------

bool write_all(int fd, const std::string& data) {
    // write() may take only a part of the data, so each round goes on from done. On false, the
    // bytes before done have already been written.
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

int read_key(int fd) {
    termios saved{};
    bool tty = ::isatty(fd) && ::tcgetattr(fd, &saved) == 0;
    if (tty) {
        termios raw = saved;
        // Only line mode and echo are switched off. ISIG stays as it was, so Ctrl+C can still
        // raise SIGINT instead of arriving as a byte. VMIN 1 with VTIME 0 makes the read wait for
        // one byte and no longer.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &raw);
    }
    unsigned char c = 0;
    ssize_t n;
    // An interrupted read starts again unless the signal was a break. Then n stays negative, the
    // terminal is restored and the caller gets -1, the same answer as at end of input.
    do {
        n = ::read(fd, &c, 1);
    } while (n < 0 && errno == EINTR && !g_break);
    if (tty) ::tcsetattr(fd, TCSANOW, &saved);  // whatever happened, the line comes back
    return n == 1 ? c : -1;
}

// Gives 1 for a line, 0 at end of input or on an error, and -1 on a break. It reads byte by byte
// because programs started from here share the descriptor: a larger read would swallow input meant
// for them. A last line without a newline still gives 1.
int read_line(int fd, std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        char c;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            if (g_break) return -1;
            continue;
        }
        if (n <= 0) return any ? 1 : 0;
        any = true;
        if (c == '\n') break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return 1;
}

std::optional<std::string> read_file(const std::string& host_path) {
    std::ifstream f(host_path, std::ios::binary);
    if (!f) return std::nullopt;
    std::ostringstream ss;
    ss << f.rdbuf();
    std::string s = ss.str();
    // Text ends at Ctrl+Z (0x1A), the DOS end-of-file mark, and what follows it is dropped. An
    // empty file gives an empty string; nullopt means the file could not be opened.
    size_t z = s.find('\x1a');
    if (z != std::string::npos) s.resize(z);
    return s;
}

// CR, LF and CR LF each end a line, so "A\r\nB\rC" gives three lines. Empty lines in between are
// kept, but a line end at the very end of the file adds no extra one. A directory gives nullopt,
// like a missing file.
std::optional<std::vector<std::string>> read_lines(const std::string& dos_path) {
    auto e = rt::dos::stat(dos_path);
    if (!e || (e->attr & rt::dos::A_DIRECTORY)) return std::nullopt;
    auto text = read_file(e->host_path);
    if (!text) return std::nullopt;
    std::vector<std::string> lines;
    std::string cur;
    const std::string& s = *text;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += s[i];
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// DOS counts ports from 1 and the host from 0, so COM1 is /dev/ttyS0. The environment variable for
// the port goes first; if set but empty, it counts as not set.
std::string com_path(int n) {
    std::string var = "KORVANEX_COM" + std::to_string(n);
    const char* v = std::getenv(var.c_str());
    if (v && *v) return v;
    return "/dev/ttyS" + std::to_string(n - 1);
}

namespace {
// 0 means "not a serial port", so open_input() and open_output() can use the result directly as
// their else-if test.
int com_number(Device d) {
    switch (d) {
        case Device::Com1: return 1;
        case Device::Com2: return 2;
        case Device::Com3: return 3;
        case Device::Com4: return 4;
        default: return 0;
    }
}

// A serial line without carrier would block the open; the line goes back to blocking
// reads and writes once it is open.
int open_com(int n) {
    // O_NOCTTY keeps the port from becoming the controlling terminal of the process.
    int fd = ::open(com_path(n).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        int fl = ::fcntl(fd, F_GETFL);
        if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    return fd;
}
}  // namespace

Opened open_input(const std::string& word, const Io& base) {
    Opened o;
    Device d = device_of(word);
    if (d == Device::Con) {
        // CON is borrowed from the interpreter, so this returns before owned is set.
        // execute_segment() closes only the descriptors marked as owned.
        o.fd = base.in;
        return o;
    }
    if (d == Device::Nul) {
        o.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    } else if (int n = com_number(d)) {
        o.fd = open_com(n);
        if (o.fd < 0) o.error = "Not ready error reading device COM" + std::to_string(n);
    } else {
        auto e = rt::dos::stat(word);
        if (e && !(e->attr & rt::dos::A_DIRECTORY))
            o.fd = ::open(e->host_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (o.fd < 0) o.error = "File not found";
    }
    o.owned = o.fd >= 0;
    return o;
}

Opened open_output(const std::string& word, bool append, const Io& base) {
    Opened o;
    Device d = device_of(word);
    if (d == Device::Con) {
        o.fd = base.out;
        return o;
    }
    if (d == Device::Nul) {
        o.fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    } else if (int n = com_number(d)) {
        o.fd = open_com(n);
        if (o.fd < 0) o.error = "Not ready error writing device COM" + std::to_string(n);
    } else {
        auto h = rt::dos::to_host(word);
        // A name with wildcards is not opened, so no host file with a literal "*" or "?" in its
        // name is created.
        if (h && !rt::dos::has_wildcards(word))
            o.fd = ::open(h->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC),
                          0666);
        if (o.fd < 0) o.error = "File creation error";
    }
    o.owned = o.fd >= 0;
    return o;
}

// ---- the interpreter ---------------------------------------------------------------------

Interpreter::Interpreter(Io io) : base_(io), io_(io) {
    for (char** e = environ; e && *e; ++e) {
        std::string s = *e;
        size_t eq = s.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        env_.emplace_back(s.substr(0, eq), s.substr(eq + 1));
    }
    const char* hp = std::getenv("PATH");
    host_path_ = hp ? hp : "";
    // Both forms of the PATH are kept, so that child_path() can tell by comparison whether %PATH%
    // was changed. If the DOS form is empty, set_var() removes the variable, and child_path()
    // still finds the two equal.
    first_dos_path_ = rt::dos::dos_path_env();
    set_var("PATH", first_dos_path_);
}

// The variables are copied, so what the nested interpreter sets does not reach the parent. Batch
// frames, echo and ERRORLEVEL start afresh; depth_ grows by one so that Launcher::nested() can
// stop endless nesting.
Interpreter::Interpreter(const Interpreter& parent, Io io)
    : base_(io), io_(io), env_(parent.env_), host_path_(parent.host_path_),
      first_dos_path_(parent.first_dos_path_), depth_(parent.depth_ + 1) {}

const std::string* Interpreter::var(const std::string& name) const {
    for (auto& [k, v] : env_)
        if (iequals(k, name)) return &v;
    return nullptr;
}

// Names match in any case and the first spelling stays: setting PROMPT when "Prompt" exists
// changes only the value. The loop must return right after erase(), which makes the iterator
// invalid.
void Interpreter::set_var(const std::string& name, const std::string& value) {
    for (auto it = env_.begin(); it != env_.end(); ++it) {
        if (!iequals(it->first, name)) continue;
        if (value.empty()) env_.erase(it);
        else it->second = value;
        return;
    }
    if (!value.empty()) env_.emplace_back(name, value);
}

std::string Interpreter::child_path() const {
    const std::string* p = var("PATH");
    std::string cur = p ? *p : "";
    if (cur == first_dos_path_) return host_path_;
    std::vector<std::string> parts;
    // Say drive C is /srv/c, the host PATH was /srv/c/bin:/usr/bin and %PATH% is now C:\tools. The
    // first loop gives /srv/c/tools and the second adds /usr/bin, so the result is
    // /srv/c/tools:/usr/bin.
    for (auto& e : split_on(cur, ';')) {
        if (e.empty()) continue;
        if (e[0] == '/') parts.push_back(e);
        else if (auto h = rt::dos::to_host(e)) parts.push_back(*h);
    }
    for (auto& h : split_on(host_path_, ':')) {
        // A host entry with a DOS form could have been listed in %PATH%. If it is not there it was
        // taken out, and adding it here would undo that.
        if (h.empty() || rt::dos::to_dos(h)) continue;
        bool dup = false;
        for (auto& q : parts) dup = dup || q == h;
        if (!dup) parts.push_back(h);
    }
    std::string out;
    for (auto& q : parts) out += (out.empty() ? "" : ":") + q;
    return out;
}

void Interpreter::out(const std::string& s) const { write_all(io_.out, s); }
void Interpreter::err(const std::string& s) const { write_all(io_.err, s); }

void Interpreter::fail(const std::string& message) {
    err(message + "\r\n");
    errorlevel_ = 1;
}

std::string Interpreter::prompt_text() const {
    const std::string* p = var("PROMPT");
    std::string prompt_text = p ? *p : "$P$G", out;
    for (size_t i = 0; i < prompt_text.size(); ++i) {
        // A "$" at the very end has no code after it and is shown as it is.
        if (prompt_text[i] != '$' || i + 1 >= prompt_text.size()) {
            out += prompt_text[i];
            continue;
        }
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(prompt_text[++i])));
        time_t now = std::time(nullptr);
        struct tm tm{};
        localtime_r(&now, &tm);
        char buf[32];
        switch (c) {
            case 'P': out += rt::dos::current_path(); break;
            case 'N': out += static_cast<char>('A' + rt::dos::current_drive()); break;
            case 'G': out += '>'; break;
            case 'L': out += '<'; break;
            case 'B': out += '|'; break;
            case 'Q': out += '='; break;
            case '$': out += '$'; break;
            case '_': out += "\r\n"; break;
            case 'E': out += '\x1b'; break;
            case 'H': out += '\b'; break;
            case 'V': out += "KCOMMAND Version 1.0"; break;
            case 'T':
                // The hour is padded with a blank, so five past nine shows as " 9:05:00.00". The
                // hundredths are fixed at 00 because time() counts whole seconds.
                std::snprintf(buf, sizeof buf, "%2d:%02d:%02d.00", tm.tm_hour, tm.tm_min, tm.tm_sec);
                out += buf;
                break;
            case 'D': {
                static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
                // tm_mon counts from 0 and tm_year from 1900, hence the two additions.
                std::snprintf(buf, sizeof buf, "%s %02d-%02d-%04d", days[tm.tm_wday % 7],
                              tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
                out += buf;
                break;
            }
            default: break;  // unknown codes show nothing, as on DOS
        }
    }
    return out;
}

// Returns true when the caller must stop what it is doing. The flag is cleared at once, so one
// break is acted on once.
bool Interpreter::check_break() {
    if (!g_break) return false;
    g_break = 0;
    if (frames_.empty()) {
        line_abort_ = true;
        return true;
    }
    for (;;) {
        // The question goes through base_, because io_ may point at a redirected file at this
        // moment. Any key other than Y or N asks again.
        write_all(base_.err, "\r\nTerminate batch job (Y/N)? ");
        int k = read_key(base_.in);
        g_break = 0;
        if (k == 'n' || k == 'N') {
            write_all(base_.err, "N\r\n");
            return false;
        }
        // A failed read counts as yes; at end of input the question would otherwise repeat
        // forever. Emptying frames_ ends every nested run_frames() loop, since a size of 0 is
        // above no base.
        if (k < 0 || k == 'y' || k == 'Y') {
            write_all(base_.err, k < 0 ? "\r\n" : "Y\r\n");
            frames_.clear();
            line_abort_ = true;
            return true;
        }
    }
}

int Interpreter::run_line(const std::string& line) {
    execute_line(line, false);
    return errorlevel_;
}

int Interpreter::run_interactive() {
    bool tty = ::isatty(base_.in);
    while (!exit_) {
        g_break = 0;  // a break that ended a program at the prompt is spent
        if (echo_) out(prompt_text());
        std::string line;
        int r = read_line(base_.in, line);
        if (r < 0) {  // a break at the prompt drops the line
            g_break = 0;
            out("\r\n");
            continue;
        }
        if (r == 0) {
            out("\r\n");
            break;
        }
        // From a pipe or a file nobody sees what was typed: show it as the terminal would.
        if (!tty && echo_) out(line + "\r\n");
        execute_line(line, false);
        if (!trim(line).empty() && !exit_ && echo_) out("\r\n");
    }
    return errorlevel_;
}

void Interpreter::execute_line(const std::string& raw, bool from_batch) {
    auto lookup = [this](const std::string& n) -> std::optional<std::string> {
        if (const std::string* v = var(n)) return *v;
        return std::nullopt;
    };
    std::string line;
    if (from_batch && !frames_.empty()) {
        const Frame& f = frames_.back();
        // SHIFT moves every argument down by one, %0 too.
        size_t from = std::min(f.shift, f.args.size());
        // With args T, A, B and a shift of 1, the list passed on is A, B. The min() above keeps
        // the start within the list when SHIFT was used more often than there are arguments, and
        // then the list is empty.
        std::vector<std::string> args(f.args.begin() + static_cast<long>(from), f.args.end());
        line = expand_batch(raw, args, lookup);
    } else {
        line = expand_typed(raw, lookup);
    }
    std::string t = ltrim(line);
    bool at = !t.empty() && t[0] == '@';
    if (at) t = ltrim(t.substr(1));
    t = trim(t);
    if (t.empty() || t[0] == ':') return;  // labels are not commands
    // Kept in a member because do_for() needs it later to decide whether to echo the commands it
    // builds. Labels have already returned above, so they are not echoed.
    echo_line_ = echo_ && !at;
    if (from_batch && echo_line_) out("\r\n" + prompt_text() + t + "\r\n");
    run_pipeline(t);
}

void Interpreter::run_pipeline(const std::string& line) {
    if (iequals(command_word(line), "REM")) return;  // "|" and ">" in a remark do nothing
    std::vector<std::string> segs = split_pipes(line);
    if (segs.size() == 1) {
        execute_segment(segs[0], base_);
        return;
    }
    // The stages are checked before the first one runs, so a line such as "DIR | | SORT" does
    // nothing at all instead of stopping halfway.
    for (auto& s : segs) {
        if (trim(s).empty()) {
            fail("Syntax error");
            return;
        }
    }
    // Pipes run through temporary files, one stage after the other, as DOS ran them.
    const char* tmpdir = std::getenv("TMPDIR");
    std::string dir = tmpdir && *tmpdir ? tmpdir : "/tmp";
    int prev = -1;
    for (size_t i = 0; i < segs.size(); ++i) {
        Io io = base_;
        if (prev >= 0) io.in = prev;
        int next = -1;
        if (i + 1 < segs.size()) {
            // mkostemp() replaces the six X characters in place, so the string must be writable
            // and a fresh one is built for each stage.
            std::string tmpl = dir + "/kcmdpipeXXXXXX";
            next = ::mkostemp(tmpl.data(), O_CLOEXEC);
            if (next < 0) {
                fail("Intermediate file error during pipe");
                break;
            }
            ::unlink(tmpl.c_str());
            // The name is already removed, so the file lives only as long as its descriptor and
            // nothing is left behind if the interpreter dies.
            io.out = next;
        }
        execute_segment(segs[i], io);
        if (prev >= 0) ::close(prev);
        prev = -1;
        if (next >= 0) {
            ::lseek(next, 0, SEEK_SET);
            // The next stage reads through the descriptor the last one wrote to. Writing left the
            // offset at the end, so without the rewind just above it would find no input.
            prev = next;
        }
        // After an abort the remaining stages are skipped; the file that was meant for the next
        // one is closed below the loop.
        if (exit_ || line_abort_) break;
    }
    if (prev >= 0) ::close(prev);
}

void Interpreter::execute_segment(const std::string& text, Io io) {
    std::string t = ltrim(text);
    // execute_line() has already dropped an "@" in front of the whole line. This one takes care of
    // an "@" before a later pipe stage or before the command of an IF or FOR.
    if (!t.empty() && t[0] == '@') t = ltrim(t.substr(1));
    t = trim(t);
    if (t.empty()) return;
    std::string w = command_word(t);
    if (iequals(w, "REM")) return;
    // IF and FOR take their redirections with the command they run.
    if (iequals(w, "IF")) return do_if(t.substr(2), io);
    if (iequals(w, "FOR")) return do_for(t.substr(3), io);

    Redirect r;
    if (!take_redirections(t, r)) {
        // dispatch() has not been reached, so io_ still belongs to the caller. It is switched for
        // the message, which then goes where this stage writes its errors.
        Io saved = io_;
        io_ = io;
        fail("Syntax error");
        io_ = saved;
        return;
    }
    Io cur = io;
    std::vector<int> owned;
    std::string error;
    if (!r.in.empty()) {
        // The base descriptors are passed, not those of the stage, so "< CON" reads the
        // interpreter's own input even behind a pipe. A file named here replaces the pipe as
        // input.
        Opened o = open_input(r.in, base_);
        if (o.fd < 0) error = o.error;
        else cur.in = o.fd;
        if (o.owned) owned.push_back(o.fd);
    }
    // The output is opened only when the input worked. A misspelt input name must not empty an
    // existing output file.
    if (error.empty() && !r.out.empty()) {
        Opened o = open_output(r.out, r.append, base_);
        if (o.fd < 0) error = o.error;
        else cur.out = o.fd;
        if (o.owned) owned.push_back(o.fd);
    }
    Io saved = io_;
    io_ = cur;
    if (!error.empty()) fail(error);
    else dispatch(t);
    io_ = saved;
    // Closed only after the command has ended and io_ no longer refers to them.
    for (int fd : owned) ::close(fd);
}

void Interpreter::dispatch(const std::string& text) {
    std::string t = ltrim(text);
    std::string word = command_word(t);
    std::string rest = t.substr(word.size());
    // A drive letter alone on the line changes the drive: "B:" gives 'B' - 'A' = 1. "B:TOOL" or
    // "B: X" goes on as an ordinary command.
    if (word.size() == 2 && word[1] == ':' && std::isalpha(static_cast<unsigned char>(word[0])) &&
        trim(rest).empty()) {
        int d = std::toupper(static_cast<unsigned char>(word[0])) - 'A';
        if (!rt::dos::select_drive(d)) fail("Invalid drive specification");
        return;
    }
    // Internal commands go first, so a program file of the same name does not hide them.
    if (Builtins::run(*this, word, rest)) return;
    Launcher::run(*this, word, rest);
}

void Interpreter::start_batch(const std::string& dos_path, std::vector<std::string> args,
                              bool call) {
    // The whole file is read before the first line runs, so a batch file that changes or deletes
    // itself goes on with the lines it had at the start.
    auto lines = read_lines(dos_path);
    if (!lines) {
        fail("Batch file missing");
        return;
    }
    Frame f;
    f.path = dos_path;
    f.lines = std::move(*lines);
    f.args = std::move(args);
    if (!call && !frames_.empty()) {
        // Started without CALL: it takes the place of the running batch file.
        frames_.back() = std::move(f);
        // The rest of the old line, such as further FOR items, must not run. No new loop starts
        // here: the run_frames() already active finds the new frame on top and goes on with it.
        line_abort_ = true;
        return;
    }
    if (frames_.size() >= kMaxBatchDepth) {
        fail("Batch nesting too deep");
        return;
    }
    frames_.push_back(std::move(f));
    // run_frames() clears the flag before each line it runs. The caller's value is put back so
    // that the called file does not change how the calling line goes on.
    bool abort_before = line_abort_;
    run_frames(frames_.size() - 1);
    line_abort_ = abort_before;
    if (frames_.empty()) echo_ = true;  // back at the prompt, as DOS does
}

void Interpreter::run_frames(size_t base) {
    // Runs until the stack is back at base. A called file gets its own inner loop with base just
    // below it, so the calling file waits there and continues at its next line.
    while (frames_.size() > base && !exit_) {
        if (check_break()) break;
        Frame& f = frames_.back();
        if (f.pos >= f.lines.size()) {
            frames_.pop_back();
            continue;
        }
        // The line is copied and pos moved on before it runs, because the command may replace or
        // remove this frame. After execute_line() the reference f must not be used.
        std::string raw = f.lines[f.pos++];
        line_abort_ = false;
        execute_line(raw, true);
    }
}

void Interpreter::do_if(const std::string& rest, Io io) {
    std::string s = ltrim(rest);
    size_t i = 0;
    bool neg = false;
    std::string w = cond_word(s, i, true);
    if (iequals(w, "NOT")) {
        neg = true;
        skip_blanks(s, i);
        w = cond_word(s, i, true);
    }
    bool cond = false;
    bool ok = true;
    if (iequals(w, "ERRORLEVEL")) {
        skip_blanks(s, i);
        std::string n = cond_word(s, i, false);
        // At most five digits are allowed, so std::stoi() cannot overflow or throw.
        ok = !n.empty() && n.size() < 6 &&
             n.find_first_not_of("0123456789") == std::string::npos;
        // True for the given number and everything above it: with ERRORLEVEL 2, both IF ERRORLEVEL
        // 1 and IF ERRORLEVEL 2 hold.
        if (ok) cond = errorlevel_ >= std::stoi(n);
    } else if (iequals(w, "EXIST")) {
        skip_blanks(s, i);
        std::string f = unquote(cond_word(s, i, false));
        ok = !f.empty();
        cond = ok && exists_for_if(f);
    } else {
        skip_blanks(s, i);
        // Here w is the left side. For A==B GOTO X, cond_word() stopped at index 1, the "==" is
        // found there, the right side is B, and " GOTO X" is left as the command.
        ok = !w.empty() && s.compare(i, 2, "==") == 0;
        if (ok) {
            i += 2;
            skip_blanks(s, i);
            std::string w2 = cond_word(s, i, false);
            ok = !w2.empty();
            cond = w == w2;  // case matters, as on DOS
        }
    }
    if (!ok) {
        Io saved = io_;
        io_ = io;
        fail("Syntax error");
        io_ = saved;
        return;
    }
    // NOT turns the result round: the command runs when cond and neg differ. It goes back through
    // execute_segment(), so it may be another IF, a FOR or a command with its own redirections.
    if (cond != neg) execute_segment(s.substr(i), io);
}

void Interpreter::do_for(const std::string& rest, Io io) {
    // execute_segment() calls this method before it sets io_, so each message needs the switch to
    // the descriptors of this stage.
    auto syntax = [&] {
        Io saved = io_;
        io_ = io;
        fail("Syntax error");
        io_ = saved;
    };
    std::string s = ltrim(rest);
    if (s.size() < 2 || s[0] != '%' || s[1] == ' ') return syntax();
    // For "%f IN (*.TXT) DO TYPE %f", v becomes "%f", the set "*.TXT" and the command "TYPE %f".
    // The set ends at the first ")".
    std::string v = s.substr(0, 2);
    s = ltrim(s.substr(2));
    if (s.size() < 2 || !iequals(s.substr(0, 2), "IN")) return syntax();
    s = ltrim(s.substr(2));
    size_t close = s.find(')');
    if (s.empty() || s[0] != '(' || close == std::string::npos) return syntax();
    std::string set = s.substr(1, close - 1);
    s = ltrim(s.substr(close + 1));
    if (s.size() < 3 || !iequals(s.substr(0, 2), "DO") || (s[2] != ' ' && s[2] != '\t'))
        return syntax();
    std::string command = ltrim(s.substr(3));
    if (command.empty()) return syntax();

    // The list is complete before the first command runs, so files that the commands create or
    // delete do not change it.
    std::vector<std::string> items;
    for (auto& w : split_words(set, true)) {
        std::string u = unquote(w);
        if (u.size() > 1 && u[0] == '@') {
            auto lines = read_lines(u.substr(1));
            if (!lines) {
                // A missing list file is reported and sets ERRORLEVEL, but the other words of the
                // set are still used.
                Io saved = io_;
                io_ = io;
                fail("File not found");
                io_ = saved;
                continue;
            }
            for (auto& l : *lines)
                if (!trim(l).empty()) items.push_back(trim(l));
        } else if (rt::dos::has_wildcards(u)) {
            std::string dir = dir_part(u);
            // The directory typed in the pattern is put back before each name found. A pattern
            // without a match adds nothing, so the command may not run at all.
            for (auto& e : rt::dos::find_all(u, 0)) items.push_back(dir + e.name);
        } else {
            items.push_back(w);
        }
    }
    // Saved because a batch file run from the loop sets echo_line_ for its own lines. echo_ is
    // read again in each round, so switching echo off inside the loop takes effect.
    bool echoed = echo_line_;
    for (auto& item : items) {
        if (exit_ || line_abort_ || check_break()) break;
        std::string c;
        for (size_t i = 0; i < command.size(); ++i) {
            // Plain text replacement that minds case: "%f" is replaced also inside "%f.BAK", while
            // "%F" stays. The inserted item is not searched again.
            if (command.compare(i, 2, v) == 0) {
                c += item;
                ++i;
            } else {
                c += command[i];
            }
        }
        if (echoed && echo_) {
            Io saved = io_;
            io_ = io;
            out("\r\n" + prompt_text() + c + "\r\n");
            io_ = saved;
        }
        execute_segment(c, io);
    }
}

// ---- the program -------------------------------------------------------------------------

namespace {
// Only sets the flag, since little else may be done in a signal handler. The question is asked
// later by check_break().
void on_break(int) { g_break = 1; }
}  // namespace

void install_break_handler() {
    struct sigaction sa{};
    sa.sa_handler = on_break;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a read at the prompt or in PAUSE must come back
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a closed pipe is a write error, not the end of the shell
}

int main_entry(int argc, char** argv) {
    // Launcher::run() in a parent interpreter passes the DOS state through the environment. It is
    // taken over here and handed back below, through the file that the parent named.
    rt::dos::load_state_from_env();
    install_break_handler();
    Interpreter in;
    int code = 0;
    bool done = false;
    for (int i = 1; i < argc && !done; ++i) {
        std::string a = argv[i];
        if (a.size() < 2 || a[0] != '/') continue;
        char sw = static_cast<char>(std::toupper(static_cast<unsigned char>(a[1])));
        if (sw != 'C' && sw != 'K') continue;
        std::string line = a.substr(2);
        // The first /C or /K takes everything after it as the line: /C DIR C: gives "DIR C:", and
        // /CDIR gives "DIR". Other arguments before it are ignored.
        for (int j = i + 1; j < argc; ++j) line += (line.empty() ? "" : " ") + std::string(argv[j]);
        code = in.run_line(line);
        // If the line already set exit_, the prompt loop ends before its first round and only the
        // exit code comes back.
        if (sw == 'K') code = in.run_interactive();
        done = true;
    }
    if (!done) code = in.run_interactive();
    if (const char* f = std::getenv(rt::dos::kStateFileEnv)) {
        if (*f) {
            std::ofstream o(f, std::ios::binary | std::ios::trunc);
            o << rt::dos::save_state();
        }
    }
    return code & 0xFF;
}

}  // namespace cmd
