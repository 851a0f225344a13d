// The internal commands.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "command/internal.h"
#include "runtime/dosfs/dosfs.h"
#include "runtime/dosfs/dosnames.h"

namespace cmd {

// The commands reach its state through these.
struct Access {
    // The accessors return references, so a command changes the interpreter by plain assignment,
    // as do_echo does with the echo flag.
    static Io& io(Interpreter& in) { return in.io_; }
    // The commands hand base to open_input and open_output when they open devices, while keys are
    // read from io.
    static Io& base(Interpreter& in) { return in.base_; }
    static bool& echo(Interpreter& in) { return in.echo_; }
    static bool& exit(Interpreter& in) { return in.exit_; }
    static bool& abort(Interpreter& in) { return in.line_abort_; }
    static std::vector<Interpreter::Frame>& frames(Interpreter& in) { return in.frames_; }
    static std::vector<std::pair<std::string, std::string>>& env(Interpreter& in) { return in.env_; }
    static void out(Interpreter& in, const std::string& s) { in.out(s); }
    static void fail(Interpreter& in, const std::string& s) { in.fail(s); }
    static void dispatch(Interpreter& in, const std::string& t) { in.dispatch(t); }
    static void start_batch(Interpreter& in, const std::string& p, std::vector<std::string> a) {
        in.start_batch(p, std::move(a), true);
    }
};

namespace {

using rt::dos::upper;

struct Args {
    std::vector<std::string> words;     // unquoted, switches taken out
    std::vector<std::string> switches;  // upper case, without "/"
};

// Sorts the words of a command tail into names and switches, wherever the switches stand. A word
// that starts with a quote is kept whole, so a slash inside it does not begin a switch.
Args parse_args(const std::string& rest) {
    Args a;
    for (auto& w : split_words(rest)) {
        std::string u = w;
        // "*.TXT/W" carries its switches on the word.
        size_t slash = u[0] == '"' ? std::string::npos : u.find('/');
        // A slash further on splits the word: "*.TXT/W" gives the name "*.TXT" and leaves "/W" for
        // the loop below.
        if (slash != 0 && slash != std::string::npos) {
            a.words.push_back(unquote(u.substr(0, slash)));
            u = u.substr(slash);
        } else if (slash == std::string::npos) {
            a.words.push_back(unquote(u));
            continue;
        }
        // Here u starts with a slash, and i stays on the slash before the current piece. For
        // "/W/P" the first round finds j = 2 and takes "W", the second finds no further slash and
        // takes "P".
        size_t i = 0;
        while (i < u.size()) {
            size_t j = u.find('/', i + 1);
            std::string piece = u.substr(i + 1, j == std::string::npos ? std::string::npos : j - i - 1);
            // Two slashes in a row, or one at the end, give an empty piece, which is dropped.
            if (!piece.empty()) a.switches.push_back(upper(piece));
            if (j == std::string::npos) break;
            i = j;
        }
    }
    return a;
}

// False (and the DOS message) for a switch the command does not take.
bool only_switches(Interpreter& in, const Args& a, std::initializer_list<const char*> allowed) {
    for (auto& s : a.switches) {
        bool ok = false;
        for (const char* x : allowed) ok = ok || s == x;
        if (!ok) {
            // Only the first unknown switch is reported. The message is already out when this
            // returns false, so callers just return.
            Access::fail(in, "Invalid switch - /" + s);
            return false;
        }
    }
    return true;
}

bool has_switch(const Args& a, const char* s) {
    for (auto& x : a.switches)
        if (x == s) return true;
    return false;
}

std::string count_line(size_t n, const char* what) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%9zu %s\r\n", n, what);
    return buf;
}

// The 8 + 3 halves of a DOS name; "." and ".." are names without extension.
void halves(const std::string& name, std::string& stem, std::string& ext) {
    // The first dot divides the name: "README.TXT" gives "README" and "TXT". Without a dot,
    // substr(0, npos) takes the whole name as the stem.
    size_t dot = name == "." || name == ".." ? std::string::npos : name.find('.');
    stem = name.substr(0, dot);
    ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Where copied bytes go: a device, or a temporary file renamed over the target at the end
// so that a failed copy leaves an old target as it was.
struct Sink {
    int fd = -1;
    // False means that the descriptor belongs to someone else, and neither abort_sink nor
    // finish_sink may close it.
    bool owned = false;
    std::string tmp, target;  // host paths; empty for a device
};

// Opens dst for writing, or returns false with the DOS message in error. A file target is not
// touched here: the data goes to a temporary file until finish_sink renames it. After success the
// caller must end with finish_sink or abort_sink.
bool open_sink(const std::string& dst, const Io& base, mode_t mode, Sink& s, std::string& error) {
    if (device_of(dst) != Device::None) {
        Opened o = open_output(dst, false, base);
        s.fd = o.fd;
        s.owned = o.owned;
        error = o.error;
        return o.fd >= 0;
    }
    if (auto e = rt::dos::stat(dst); e && (e->attr & rt::dos::A_READONLY)) {
        error = "Access denied";  // a read-only target stays, as on DOS
        return false;
    }
    auto h = rt::dos::to_host(dst);
    if (!h || rt::dos::has_wildcards(dst) || rt::dos::dir_exists(dst)) {
        error = "File creation error";
        return false;
    }
    // The temporary file is made in the target's own directory, since rename cannot cross file
    // systems. For "/home/x/A.TXT" the template is "/home/x/.kcopyXXXXXX".
    size_t slash = h->rfind('/');
    std::string tmpl = (slash == std::string::npos ? std::string(".") : h->substr(0, slash)) +
                       "/.kcopyXXXXXX";
    // mkostemp writes the name it chose into tmpl, so s.tmp can be filled only after this call.
    // O_CLOEXEC keeps the descriptor out of programs that are started.
    s.fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (s.fd < 0) {
        error = "File creation error";
        return false;
    }
    // The host's execute bits go along (a copied program still runs); the copy is never
    // read-only, since DOS does not copy that attribute.
    ::fchmod(s.fd, (mode & 0777) | S_IWUSR);
    s.owned = true;
    s.tmp = tmpl;
    s.target = *h;
    return true;
}

// Drops a copy that failed: the temporary file goes and an old target keeps its contents. The
// reset at the end makes a second call harmless.
void abort_sink(Sink& s) {
    if (s.owned && s.fd >= 0) ::close(s.fd);
    if (!s.tmp.empty()) ::unlink(s.tmp.c_str());
    s = Sink{};
}

// Completes a copy and resets the sink whether or not it worked. With times null the file keeps
// the time of its last write. For a device the result is true.
bool finish_sink(Sink& s, const struct stat* times) {
    bool ok = true;
    if (!s.tmp.empty()) {
        // Set after the last write, which would renew the mtime, and before close, because
        // futimens needs the open descriptor.
        if (times) {
            struct timespec ts[2] = {times->st_atim, times->st_mtim};
            ::futimens(s.fd, ts);
        }
        // A write error can show up as late as close, so its result decides whether the old target
        // may be replaced.
        ok = ::close(s.fd) == 0;
        s.fd = -1;
        ok = ok && ::rename(s.tmp.c_str(), s.target.c_str()) == 0;
        if (!ok) ::unlink(s.tmp.c_str());
    } else if (s.owned) {
        ::close(s.fd);
    }
    s = Sink{};
    return ok;
}

// Copies until the end (or a Ctrl-Z from the console, which ends typed text as on DOS).
bool pump(int from, int to, bool stop_at_ctrl_z) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            // Only a break ends the copy; a read interrupted by another signal is tried again.
            if (g_break) return false;
            continue;
        }
        if (n < 0) return false;
        if (n == 0) return true;
        size_t len = static_cast<size_t>(n);
        bool end = false;
        if (stop_at_ctrl_z) {
            // The Ctrl-Z and what follows it in the buffer are dropped: for "abc", Ctrl-Z, "def"
            // len becomes 3.
            if (void* z = std::memchr(buf, 0x1a, len)) {
                len = static_cast<size_t>(static_cast<char*>(z) - buf);
                end = true;
            }
        }
        if (!write_all(to, std::string(buf, len))) return false;
        if (end) return true;
    }
}

// Compares device and inode, not names, so an alias or a hard link to the same file is recognised.
// A target that does not exist yet gives false, and the copy can go ahead.
bool same_file(const std::string& host_a, const std::string& dos_b) {
    auto hb = rt::dos::to_host(dos_b);
    struct stat a, b;
    return hb && ::stat(host_a.c_str(), &a) == 0 && ::stat(hb->c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ---- the commands ------------------------------------------------------------------------

void do_cd(Interpreter& in, const std::string& rest);
void do_cls(Interpreter& in, const std::string& rest);
void do_copy(Interpreter& in, const std::string& rest);
void do_del(Interpreter& in, const std::string& rest);
void do_dir(Interpreter& in, const std::string& rest);
void do_echo(Interpreter& in, const std::string& rest);
void do_exit(Interpreter& in, const std::string& rest);
void do_md(Interpreter& in, const std::string& rest);
void do_rd(Interpreter& in, const std::string& rest);
void do_rem(Interpreter& in, const std::string& rest);
void do_ren(Interpreter& in, const std::string& rest);
void do_set(Interpreter& in, const std::string& rest);
void do_type(Interpreter& in, const std::string& rest);
void do_pause(Interpreter& in, const std::string& rest);
void do_ver(Interpreter& in, const std::string& rest);
void do_path(Interpreter& in, const std::string& rest);
void do_prompt(Interpreter& in, const std::string& rest);
void do_truename(Interpreter& in, const std::string& rest);
void do_goto(Interpreter& in, const std::string& rest);
void do_shift(Interpreter& in, const std::string& rest);
void do_call(Interpreter& in, const std::string& rest);

struct Entry {
    const char* name;
    void (*fn)(Interpreter&, const std::string&);
};
// Names must be in upper case, because run compares them with the upper-cased word. The table
// stands before the function bodies, hence the declarations above.
const Entry kCommands[] = {
    {"CD", do_cd},       {"CHDIR", do_cd},       {"CLS", do_cls},     {"COPY", do_copy},
    {"DEL", do_del},     {"ERASE", do_del},      {"DIR", do_dir},     {"ECHO", do_echo},
    {"EXIT", do_exit},   {"MD", do_md},          {"MKDIR", do_md},    {"RD", do_rd},
    {"RMDIR", do_rd},    {"REM", do_rem},        {"REN", do_ren},     {"RENAME", do_ren},
    {"SET", do_set},     {"TYPE", do_type},      {"PAUSE", do_pause}, {"VER", do_ver},
    {"PATH", do_path},   {"PROMPT", do_prompt},  {"TRUENAME", do_truename},
    {"GOTO", do_goto},   {"SHIFT", do_shift},    {"CALL", do_call},
};

}  // namespace

bool Builtins::run(Interpreter& in, const std::string& word, const std::string& rest) {
    std::string uw = upper(word);
    // Exact names are tried over the whole table before any shortened match.
    for (auto& e : kCommands) {
        if (uw == e.name) {
            e.fn(in, rest);
            return true;
        }
    }
    // "CD..", "CD\", "ECHO." : DOS ends an internal command's name at "." and "\" too.
    for (auto& e : kCommands) {
        size_t len = std::strlen(e.name);
        if (uw.size() > len && uw.compare(0, len, e.name) == 0 && (uw[len] == '.' || uw[len] == '\\')) {
            // The tail is cut from word, not uw, so the user's case survives. "cd..\Foo" has len 2
            // and passes "..\Foo" on to do_cd.
            e.fn(in, word.substr(len) + rest);
            return true;
        }
    }
    return false;
}

namespace {

void out(Interpreter& in, const std::string& s) { Access::out(in, s); }
void fail(Interpreter& in, const std::string& s) { Access::fail(in, s); }

// Drive numbers count from 0 for A, so 2 gives "C:".
std::string drive_text(int d) { return std::string(1, static_cast<char>('A' + d)) + ":"; }

// True only for a path that starts with a drive that does not exist; a path without a drive gives
// false. The cast is needed because toupper is undefined for negative char values.
bool names_missing_drive(const std::string& p) {
    return p.size() >= 2 && p[1] == ':' &&
           !rt::dos::drive_exists(std::toupper(static_cast<unsigned char>(p[0])) - 'A');
}

void do_cd(Interpreter& in, const std::string& rest) {
    std::string a = unquote(trim(rest));
    if (a.empty()) {
        out(in, rt::dos::current_path() + "\r\n");
        return;
    }
    if (names_missing_drive(a)) return fail(in, "Invalid drive specification");
    // A bare "D:" prints that drive's directory and changes nothing.
    if (a.size() == 2 && a[1] == ':') {
        int d = std::toupper(static_cast<unsigned char>(a[0])) - 'A';
        out(in, drive_text(d) + rt::dos::current_dir(d) + "\r\n");
        return;
    }
    if (!rt::dos::change_dir(a)) fail(in, "Invalid directory");
}

// Escape sequences: erase the display, then move the cursor to the top left.
void do_cls(Interpreter& in, const std::string&) { out(in, "\x1b[2J\x1b[H"); }

void do_echo(Interpreter& in, const std::string& rest) {
    // "ECHO.text" arrives as ".text" through the second pass of Builtins::run and prints "text";
    // "ECHO." alone prints an empty line, and "ECHO.ON" prints "ON" without switching anything.
    if (!rest.empty() && rest[0] == '.') {
        out(in, rest.substr(1) + "\r\n");
        return;
    }
    // Just one character is removed, so further leading blanks are printed. The trimmed copy below
    // serves only to recognise an empty text, ON and OFF.
    std::string text = rest.empty() ? rest : rest.substr(1);  // the blank after ECHO
    std::string t = trim(text);
    if (t.empty()) {
        out(in, Access::echo(in) ? "ECHO is on\r\n" : "ECHO is off\r\n");
    } else if (iequals(t, "ON")) {
        Access::echo(in) = true;
    } else if (iequals(t, "OFF")) {
        Access::echo(in) = false;
    } else {
        out(in, text + "\r\n");
    }
}

void do_exit(Interpreter& in, const std::string&) { Access::exit(in) = true; }

void do_md(Interpreter& in, const std::string& rest) {
    std::string a = unquote(trim(rest));
    if (a.empty()) return fail(in, "Required parameter missing");
    if (!rt::dos::make_dir(a)) fail(in, "Unable to create directory");
}

void do_rd(Interpreter& in, const std::string& rest) {
    std::string a = unquote(trim(rest));
    if (a.empty()) return fail(in, "Required parameter missing");
    if (!rt::dos::remove_dir(a)) fail(in, "Invalid path, not directory,\r\nor directory not empty");
}

// Does nothing, but its table entry makes run return true, so a remark is not looked up as a
// program.
void do_rem(Interpreter&, const std::string&) {}

void do_ren(Interpreter& in, const std::string& rest) {
    Args a = parse_args(rest);
    if (a.words.size() < 2) return fail(in, "Required parameter missing");
    if (a.words.size() > 2) return fail(in, "Too many parameters");
    const std::string& from = a.words[0];
    const std::string& to = a.words[1];
    // The new name may carry neither drive nor directory, so a rename stays in the directory of
    // the source.
    if (to.find_first_of("\\:") != std::string::npos) return fail(in, "Invalid parameter");
    std::string dir = dir_part(from);
    // The matches are collected before the first rename, so a file that still fits the pattern
    // under its new name is not taken twice.
    auto found = rt::dos::find_all(from, 0);
    bool failed = found.empty();
    for (auto& e : found) {
        std::string target = apply_mask(to, e.name);
        // dir goes straight in front of the name, so it has to be empty or end in its separator. A
        // failure does not stop the remaining files; one message follows at the end.
        if (!rt::dos::rename(dir + e.name, dir + target)) failed = true;
    }
    if (failed) fail(in, "Duplicate file name or file not found");
}

void do_set(Interpreter& in, const std::string& rest) {
    std::string r = ltrim(rest);
    if (trim(r).empty()) {
        for (auto& [k, v] : Access::env(in)) out(in, k + "=" + v + "\r\n");
        return;
    }
    // Only the first "=" divides. "path=a=b" sets PATH to "a=b", and blanks in the value are kept.
    size_t eq = r.find('=');
    if (eq == std::string::npos || eq == 0) return fail(in, "Syntax error");
    in.set_var(upper(r.substr(0, eq)), r.substr(eq + 1));
}

void do_type(Interpreter& in, const std::string& rest) {
    Args a = parse_args(rest);
    if (a.words.empty()) return fail(in, "Required parameter missing");
    const std::string& name = a.words[0];
    if (rt::dos::has_wildcards(name)) return fail(in, "Invalid filename or file not found");
    if (device_of(name) != Device::None) {
        Opened o = open_input(name, Access::base(in));
        if (o.fd < 0) return fail(in, o.error);
        // A device is read through base but written to the current output, and Ctrl-Z ends it as
        // the end of input does.
        pump(o.fd, Access::io(in).out, true);
        if (o.owned) ::close(o.fd);
        return;
    }
    auto e = rt::dos::stat(name);
    if (!e || (e->attr & rt::dos::A_DIRECTORY)) return fail(in, "File not found - " + upper(name));
    auto text = read_file(e->host_path);
    if (!text) return fail(in, "File not found - " + upper(name));
    out(in, *text);
}

void do_pause(Interpreter& in, const std::string&) {
    out(in, "Press any key to continue . . .");
    // The value is not looked at, so the end of input (-1) counts as a key and a batch does not
    // hang here.
    read_key(Access::io(in).in);
    out(in, "\r\n");
}

void do_ver(Interpreter& in, const std::string&) { out(in, "\r\nKCOMMAND Version 1.0\r\n"); }

void do_path(Interpreter& in, const std::string& rest) {
    std::string a = trim(rest);
    // Accepts "PATH=C:\X" as well as "PATH C:\X". A lone ";" empties the path, while nothing after
    // the command or after "=" shows it.
    if (!a.empty() && a[0] == '=') a = trim(a.substr(1));
    if (a.empty()) {
        const std::string* p = in.var("PATH");
        out(in, p ? "PATH=" + *p + "\r\n" : "No Path\r\n");
    } else if (a == ";") {
        in.set_var("PATH", "");
    } else {
        in.set_var("PATH", upper(a));
    }
}

void do_prompt(Interpreter& in, const std::string& rest) {
    std::string a = trim(rest);
    // Not trimmed again, so blanks directly after "=" become part of the prompt.
    if (!a.empty() && a[0] == '=') a = a.substr(1);
    in.set_var("PROMPT", a);
}

void do_truename(Interpreter& in, const std::string& rest) {
    std::string a = unquote(trim(rest));
    if (names_missing_drive(a)) return fail(in, "Invalid drive specification");
    out(in, rt::dos::absolute(a.empty() ? "." : a) + "\r\n");
}

void do_goto(Interpreter& in, const std::string& rest) {
    auto& frames = Access::frames(in);
    if (frames.empty()) return;  // only a batch file has labels
    std::string label = command_word(trim(rest));
    while (!label.empty() && label[0] == ':') label.erase(0, 1);
    Interpreter::Frame& f = frames.back();
    // The search starts at the top of the batch file, so jumps go both ways and the first match
    // wins. LONGLABEL1 and LONGLABEL2 both count as LONGLABE and lead to whichever stands first.
    for (size_t i = 0; i < f.lines.size(); ++i) {
        std::string l = ltrim(f.lines[i]);
        if (l.empty() || l[0] != ':') continue;
        std::string name = trim(l.substr(1));
        // Text after the first blank or tab on a label line is not part of the name.
        name = name.substr(0, name.find_first_of(" \t"));
        // Only the first eight characters of a label count, as on DOS.
        if (!label.empty() && iequals(name.substr(0, 8), label.substr(0, 8))) {
            // Execution goes on with the line after the label.
            f.pos = i + 1;
            Access::abort(in) = true;
            return;
        }
    }
    fail(in, "Label not found");
    // f refers to the frame removed here and must not be used after this.
    frames.pop_back();  // DOS ends the batch file there
    Access::abort(in) = true;
}

void do_shift(Interpreter& in, const std::string&) {
    auto& frames = Access::frames(in);
    if (frames.empty()) return;
    auto& f = frames.back();
    // The arguments stay in place and only the offset moves. It stops at args.size(), so extra
    // SHIFTs do nothing.
    if (f.shift < f.args.size()) ++f.shift;
}

void do_call(Interpreter& in, const std::string& rest) {
    std::string t = trim(rest);
    std::string w = command_word(t);
    if (w.empty()) return;
    std::string name = unquote(w);
    std::string base = upper(name_part(name));
    // COMMAND is kept out of the batch lookup and always goes to dispatch.
    if (base != "COMMAND" && base != "COMMAND.COM") {
        if (auto f = Launcher::find(in, name); f && f->batch) {
            // The first argument is the batch name as typed; the words after it follow in order.
            std::vector<std::string> args{name};
            for (auto& x : split_words(t.substr(w.size()), true)) args.push_back(x);
            Access::start_batch(in, f->dos, std::move(args));
            return;
        }
    }
    // Anything that is not a batch file runs as if CALL had not been written.
    Access::dispatch(in, t);
}

void do_dir(Interpreter& in, const std::string& rest) {
    Args a = parse_args(rest);
    if (!only_switches(in, a, {"W", "P", "B"})) return;
    bool wide = has_switch(a, "W"), page = has_switch(a, "P"), bare = has_switch(a, "B");
    std::string pat = a.words.empty() ? "*.*" : a.words[0];
    if (names_missing_drive(pat)) return fail(in, "Invalid drive specification");
    // These tests turn what was typed into a pattern: "C:" becomes "C:*.*", and a directory
    // without wildcards gets "*.*" joined to it.
    if (pat.back() == '\\' || (pat.size() == 2 && pat[1] == ':')) {
        pat += "*.*";
    } else if (!rt::dos::has_wildcards(pat) && rt::dos::dir_exists(pat)) {
        pat = join_path(pat, "*.*");
    } else if (name_part(pat).find('.') == std::string::npos) {
        pat += ".*";  // "DIR FOO" lists FOO.*
    }
    // Always a full path, so its first letter serves as the drive for the heading and for the free
    // space at the end.
    std::string dir = rt::dos::absolute(dir_part(pat).empty() ? "." : dir_part(pat));
    auto entries = rt::dos::find_all(pat, rt::dos::A_DIRECTORY);

    size_t lines = 0;
    auto line = [&](const std::string& s) {
        out(in, s + "\r\n");
        // With /P the listing waits after every 23 lines. The prompt itself is written through out
        // and is not counted.
        if (page && ++lines % 23 == 0) {
            out(in, "Press any key to continue . . .\r\n");
            read_key(Access::io(in).in);
        }
    };
    if (bare) {
        for (auto& e : entries)
            if (e.name != "." && e.name != "..") line(e.name);
        if (entries.empty()) fail(in, "File not found");
        return;
    }
    out(in, "\r\n");
    line(" Volume in drive " + dir.substr(0, 1) + " has no label");
    line(" Directory of " + dir);
    line("");
    if (entries.empty()) return fail(in, "File not found");

    uint64_t total = 0;
    std::string row;
    size_t in_row = 0;
    for (auto& e : entries) {
        bool is_dir = e.attr & rt::dos::A_DIRECTORY;
        total += e.size;
        std::string stem, ext;
        halves(e.name, stem, ext);
        char buf[128];
        if (wide) {
            std::string shown = is_dir ? "[" + e.name + "]" : e.name;
            // Five columns of 16 make 80 characters. Trimming the finished row takes off the
            // padding of the last name.
            std::snprintf(buf, sizeof buf, "%-16s", shown.c_str());
            row += buf;
            if (++in_row == 5) {
                line(trim(row));
                row.clear();
                in_row = 0;
            }
            continue;
        }
        // Hour 0 becomes 12 with "a", 12 stays 12 with "p", and 13 becomes 1 with "p".
        int h12 = e.time.hour % 12 == 0 ? 12 : e.time.hour % 12;
        // A negative width makes %*s align to the left, so "<DIR>" starts where the 14-wide size
        // column starts, while sizes end at its right edge.
        std::snprintf(buf, sizeof buf, "%-8s %-3s %*s %02d-%02d-%02d  %2d:%02d%c", stem.c_str(),
                      ext.c_str(), is_dir ? -14 : 14,
                      is_dir ? "<DIR>" : group_thousands(e.size).c_str(), e.date.month,
                      e.date.day, e.date.year % 100, h12, e.time.minute,
                      e.time.hour < 12 ? 'a' : 'p');
        line(buf);
    }
    // Prints the last wide row when it holds fewer than five names; in the long format row is
    // still empty.
    if (!row.empty()) line(trim(row));
    char buf[128];
    // The count covers directories too, including "." and ".." when they are in the list.
    std::snprintf(buf, sizeof buf, "%9zu file(s)%15s bytes", entries.size(),
                  group_thousands(total).c_str());
    line(buf);
    std::snprintf(buf, sizeof buf, "%32s bytes free",
                  group_thousands(rt::dos::free_space(dir[0] - 'A')).c_str());
    line(buf);
}

void do_del(Interpreter& in, const std::string& rest) {
    Args a = parse_args(rest);
    if (!only_switches(in, a, {"P"})) return;
    if (a.words.empty()) return fail(in, "Required parameter missing");
    std::string pat = a.words[0];
    if (names_missing_drive(pat)) return fail(in, "Invalid drive specification");
    // Naming a directory means all files in it, and the added "*.*" also brings up the question
    // below.
    if (!rt::dos::has_wildcards(pat) && rt::dos::dir_exists(pat)) pat = join_path(pat, "*.*");
    std::string n = name_part(pat);
    bool all = n == "*.*" || n == "*" || n == "????????.???";
    // Collected before any question, so an empty match ends with a message and asks nothing.
    auto found = rt::dos::find_all(pat, 0);
    if (found.empty()) return fail(in, "File not found");
    bool each = has_switch(a, "P");
    // With /P each file is asked about on its own, so the question for the whole directory is
    // skipped.
    if (all && !each) {
        out(in, "All files in directory will be deleted!\r\nAre you sure (Y/N)?");
        std::string answer;
        // End of input or a break leaves the answer empty, which counts as No. Otherwise only the
        // first letter matters, so "yes" will do.
        if (read_line(Access::io(in).in, answer) <= 0) answer.clear();
        out(in, "\r\n");
        answer = trim(answer);
        if (answer.empty() || (answer[0] != 'Y' && answer[0] != 'y')) return;
    }
    std::string dir = dir_part(pat);
    bool denied = false;
    for (auto& e : found) {
        if (each) {
            out(in, rt::dos::absolute(dir + e.name) + ",    Delete (Y/N)?");
            // At the end of input k is -1: a blank is echoed and the file is kept.
            int k = read_key(Access::io(in).in);
            out(in, std::string(1, k > 0 ? static_cast<char>(k) : ' ') + "\r\n");
            if (k != 'y' && k != 'Y') continue;
        }
        // A file that cannot be erased does not stop the rest; the message comes once, after the
        // loop.
        if (!rt::dos::erase(dir + e.name)) denied = true;
    }
    if (denied) fail(in, "Access denied");
}

void do_copy(Interpreter& in, const std::string& rest) {
    Args a = parse_args(rest);
    if (!only_switches(in, a, {"A", "B", "V", "Y", "-Y"})) return;
    if (a.words.empty()) return fail(in, "Required parameter missing");
    if (a.words.size() > 2) return fail(in, "Too many parameters");
    std::string src = a.words[0], dst = a.words.size() > 1 ? a.words[1] : "";
    // Combining files with "+" is not built.
    if (src.find('+') != std::string::npos || dst.find('+') != std::string::npos)
        return fail(in, "Syntax error");
    if (names_missing_drive(src) || names_missing_drive(dst))
        return fail(in, "Invalid drive specification");
    const Io& base = Access::base(in);

    // A device source has no directory entry to search for, so it is handled completely here,
    // apart from the file loop.
    if (device_of(src) != Device::None) {
        if (dst.empty()) {
            out(in, count_line(0, "file(s) copied"));
            return fail(in, "File cannot be copied onto itself");
        }
        std::string target = dst;
        if (device_of(dst) == Device::None &&
            (dst.back() == '\\' || dst.back() == ':' || rt::dos::dir_exists(dst))) {
            std::string dev = upper(src);
            // A directory target takes the device's name without its colon: "con:" gives "CON".
            if (dev.back() == ':') dev.pop_back();
            target = join_path(dst, dev);
        }
        // The source is opened first, so a failure here leaves no temporary file behind.
        Opened from = open_input(src, base);
        if (from.fd < 0) return fail(in, from.error);
        Sink sink;
        std::string error;
        if (!open_sink(target, base, 0666, sink, error)) {
            if (from.owned) ::close(from.fd);
            return fail(in, error);
        }
        // Ctrl-Z ends typed input only; from other devices the byte is copied like the rest.
        bool ok = pump(from.fd, sink.fd, device_of(src) == Device::Con);
        if (from.owned) ::close(from.fd);
        if (!ok) {
            abort_sink(sink);
            out(in, count_line(0, "file(s) copied"));
            // A break while typing into COPY CON drops the copy; anything else is the disk.
            return fail(in, g_break ? "^C" : "Insufficient disk space");
        }
        // A device has no file times to pass on.
        ok = finish_sink(sink, nullptr);
        out(in, count_line(ok ? 1 : 0, "file(s) copied"));
        if (!ok) fail(in, "File creation error");
        return;
    }

    std::string pat = src;
    if (!rt::dos::has_wildcards(pat) && rt::dos::dir_exists(pat)) pat = join_path(pat, "*.*");
    auto found = rt::dos::find_all(pat, 0);
    if (found.empty()) {
        fail(in, "File not found - " + upper(src));
        out(in, count_line(0, "file(s) copied"));
        return;
    }
    // Depends on what was typed, not on how many files matched: a pattern with one match still
    // counts as many.
    bool many = pat != src || rt::dos::has_wildcards(pat);
    // ToDevice and Combine send all sources into one sink; the other modes open and finish a sink
    // for each file. "COPY *.TXT ALL.DOC" is Combine if ALL.DOC is no directory, "COPY *.TXT
    // *.BAK" is ByMask, and "COPY A.TXT B.TXT" is Single. A missing target means IntoDir with the
    // current directory.
    enum { ToDevice, IntoDir, ByMask, Combine, Single } mode;
    if (device_of(dst) != Device::None) mode = ToDevice;
    else if (dst.empty() || dst.back() == '\\' || dst.back() == ':' || rt::dos::dir_exists(dst))
        mode = IntoDir;
    else if (rt::dos::has_wildcards(dst)) mode = ByMask;
    else if (many) mode = Combine;
    else mode = Single;

    std::string sdir = dir_part(pat);
    size_t copied = 0;
    std::string error;
    Sink sink;
    bool sink_open = false;
    const struct stat* keep_times = nullptr;
    struct stat first_st {};
    for (auto& e : found) {
        std::string target;
        switch (mode) {
            case IntoDir: target = join_path(dst, e.name); break;
            case ByMask: target = dir_part(dst) + apply_mask(name_part(dst), e.name); break;
            default: target = dst; break;
        }
        // Checked before the sink is opened, while target still names the old file.
        if (mode != ToDevice && same_file(e.host_path, target)) {
            if (mode == Combine) continue;  // the target itself is not added to itself
            error = "File cannot be copied onto itself";
            continue;
        }
        if (many) out(in, upper(sdir + e.name) + "\r\n");
        struct stat st {};
        int from = ::open(e.host_path.c_str(), O_RDONLY | O_CLOEXEC);
        // A source that cannot be read is skipped and the others are still copied; error keeps the
        // last message only.
        if (from < 0 || ::fstat(from, &st) != 0) {
            if (from >= 0) ::close(from);
            error = "File not found - " + upper(sdir + e.name);
            continue;
        }
        // With a shared sink this runs for the first readable source alone, so its mode bits apply
        // to the combined file.
        if (!sink_open) {
            if (!open_sink(target, base, st.st_mode, sink, error)) {
                ::close(from);
                // All sources share this target, so trying the next one would fail the same way.
                // Otherwise the next file has a target of its own.
                if (mode == ToDevice || mode == Combine) break;
                continue;
            }
            sink_open = true;
            if (mode == Combine) {
                // st ends with each round, so the first source's times are saved outside the loop
                // for finish_sink.
                first_st = st;
                keep_times = &first_st;
            }
        }
        // Files are copied byte for byte; a Ctrl-Z inside them does not end the copy.
        bool ok = pump(from, sink.fd, false);
        ::close(from);
        if (!ok) {
            abort_sink(sink);
            sink_open = false;
            error = "Insufficient disk space";
            // A combined file with a part missing is worthless, so the work stops and nothing
            // counts as copied.
            if (mode == Combine) {
                copied = 0;
                break;
            }
            continue;
        }
        if (mode == Combine) {
            // However many sources went in, one file comes out: three files into ALL.DOC report 1.
            copied = 1;
        } else if (mode == ToDevice) {
            ++copied;
        } else {
            // Cleared first because finish_sink resets the sink on failure too; the next file must
            // open its own.
            sink_open = false;
            if (finish_sink(sink, &st)) ++copied;
            else error = "File creation error";
        }
    }
    // Only a shared sink can still be open here. A combined file gets its real name at this point,
    // so a failure takes back the count.
    if (sink_open) {
        if (!finish_sink(sink, keep_times) && mode == Combine) {
            copied = 0;
            error = "File creation error";
        }
    }
    if (!error.empty()) fail(in, error);
    out(in, count_line(copied, "file(s) copied"));
}

}  // namespace
}  // namespace cmd
