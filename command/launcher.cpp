// Programs that are not internal: batch files, host programs, nested interpreters.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "command/internal.h"
#include "runtime/dosfs/dosfs.h"
#include "runtime/dosfs/dosnames.h"

namespace cmd {

namespace {

using rt::dos::upper;

// Unlike split_on(), this drops empty entries: "A;;B" gives only "A" and "B". An empty one would
// stand for the same place as the "" that find() puts first.
std::vector<std::string> split_semis(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ';') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

bool host_executable(const std::string& host) {
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(host.c_str(), X_OK) == 0;
}

// A backslash or a drive letter with a colon makes a DOS path. A switch such as /X or -v is none,
// so host_args() leaves it as typed.
bool is_dos_path(const std::string& s) {
    return s.find('\\') != std::string::npos ||
           (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0])));
}

}  // namespace

// A name with a path is looked for only there. A bare name is tried first without a directory,
// then along %PATH%, and at last in the host directories that no drive covers.
std::optional<Launcher::Found> Launcher::find(const Interpreter& in, const std::string& name) {
    std::vector<std::string> dirs;
    std::string base = name;
    if (is_dos_path(name)) {
        dirs.push_back(dir_part(name));
        base = name_part(name);
    } else {
        dirs.push_back("");
        if (const std::string* p = in.var("PATH"))
            for (auto& d : split_semis(*p)) dirs.push_back(trim(d));
    }
    if (base.empty() || rt::dos::has_wildcards(base) || base[0] == '.') return std::nullopt;
    auto probe = [](const std::string& dos, bool batch) -> std::optional<Found> {
        auto e = rt::dos::stat(dos);
        if (!e || (e->attr & rt::dos::A_DIRECTORY)) return std::nullopt;
        // A batch file only has to exist, because it is read and not executed. Anything else needs
        // the host's execute permission, or the search goes on.
        if (!batch && !host_executable(e->host_path)) return std::nullopt;
        return Found{batch, rt::dos::absolute(dos), e->host_path};
    };
    size_t dot = base.find('.');
    for (auto& dir : dirs) {
        // For LIST and %PATH% C:\BIN, the names LIST.COM, LIST.EXE, LIST.BAT and LIST are tried in
        // one directory before the search moves to C:\BIN. A name that has a dot is tried only as
        // typed.
        if (dot != std::string::npos) {
            std::string ext = upper(base.substr(dot + 1));
            if (auto f = probe(join_path(dir, base), ext == "BAT")) return f;
            continue;
        }
        // DOS order; a host program usually has no extension at all, so it comes last.
        for (const char* x : {".COM", ".EXE", ".BAT", ""})
            if (auto f = probe(join_path(dir, base + x), std::string(x) == ".BAT")) return f;
    }
    if (is_dos_path(name)) return std::nullopt;
    // Last, the host's own program directories that lie outside every drive (so %PATH%
    // cannot show them): a protocol program in /usr/bin still runs when drive C is a
    // directory of its own. Host names there are found as typed or in lower case.
    std::string lower = base;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string hp = in.host_path_;
    size_t start = 0;
    while (start <= hp.size()) {
        size_t colon = hp.find(':', start);
        std::string dir = hp.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Past the last entry, start is set beyond the end so that the loop stops. For
        // /usr/bin:/bin it goes 0, 9, 14, and the string has 13 characters.
        start = colon == std::string::npos ? hp.size() + 1 : colon + 1;
        if (dir.empty() || dir[0] != '/' || rt::dos::to_dos(dir)) continue;
        for (const std::string& n : {base, lower}) {
            std::string h = dir + "/" + n;
            if (host_executable(h)) return Found{false, "", h};
        }
    }
    return std::nullopt;
}

std::vector<std::string> Launcher::host_args(const std::string& rest) {
    std::vector<std::string> out;
    for (auto& w : split_words(rest)) {
        std::string u = unquote(w);
        // "@C:\COMM\LIST" names a list file: the file is translated, the "@" stays.
        std::string at = u.size() > 1 && u[0] == '@' ? "@" : "";
        std::string p = u.substr(at.size());
        // A path that cannot be translated falls through and reaches the program as typed, without
        // its quotes.
        if (is_dos_path(p)) {
            if (auto h = rt::dos::to_host(p)) {
                out.push_back(at + *h);
                continue;
            }
        }
        out.push_back(u);
    }
    return out;
}

void Launcher::nested(Interpreter& in, const std::string& rest) {
    // The nested interpreter runs in this process, so the depth limit keeps a batch file that
    // starts COMMAND again and again from using up the stack.
    if (in.depth_ >= kMaxShellDepth) return in.fail("Too many nested command interpreters");
    char sw = 0;
    std::string line;
    for (size_t i = 0; i + 1 < rest.size(); ++i) {
        // A switch counts only at the start or after a blank. The first /C or /K takes the rest: "
        // /C DIR /W" gives the line "DIR /W".
        if (rest[i] != '/' || (i > 0 && rest[i - 1] != ' ' && rest[i - 1] != '\t')) continue;
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[i + 1])));
        if (c == 'C' || c == 'K') {
            sw = c;
            line = ltrim(rest.substr(i + 2));
            break;
        }
    }
    // The child gets io_, not base_, so a redirection on the COMMAND line holds for everything it
    // runs.
    Interpreter child(in, in.io_);
    int code;
    if (sw == 'C') {
        code = child.run_line(line);
    } else {
        if (sw == 'K') child.run_line(line);
        code = child.run_interactive();
    }
    in.errorlevel_ = code & 0xFF;
}

void Launcher::run(Interpreter& in, const std::string& word, const std::string& rest) {
    std::string name = unquote(word);
    std::string base = upper(name_part(name));
    if (base == "COMMAND" || base == "COMMAND.COM") return nested(in, rest);
    auto found = find(in, name);
    if (!found) return in.fail("Bad command or file name");
    if (found->batch) {
        // The name as typed becomes %0. With call false, start_batch() replaces a batch file that
        // is already running.
        std::vector<std::string> args{name};
        for (auto& a : split_words(rest, true)) args.push_back(a);
        in.start_batch(found->dos, std::move(args), false);
        return;
    }

    std::vector<std::string> argv{found->host};
    for (auto& a : host_args(rest)) argv.push_back(a);

    // The child hands back the DOS state (if it is an interpreter of ours) through a file.
    const char* tmpdir = std::getenv("TMPDIR");
    std::string state_file = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/kcmdstateXXXXXX";
    int sfd = ::mkostemp(state_file.data(), O_CLOEXEC);
    // Only the name is needed, since the child opens the file itself. If none could be made, the
    // program still runs, but no state comes back.
    if (sfd >= 0) ::close(sfd);
    else state_file.clear();

    std::vector<std::string> env;
    const char* drives = std::getenv("KORVANEX_DRIVES");
    bool have_drives = false;
    for (auto& [k, v] : in.env_) {
        // These three are left out because their current values are added below; otherwise the
        // child would get old and new ones side by side.
        if (iequals(k, "PATH") || k == rt::dos::kStateEnv || k == rt::dos::kStateFileEnv) continue;
        have_drives = have_drives || k == "KORVANEX_DRIVES";
        env.push_back(k + "=" + v);
    }
    std::string host_path = in.child_path();
    if (!host_path.empty()) env.push_back("PATH=" + host_path);
    // When the variable is no longer among the interpreter's own, the child still gets the value
    // from the process environment.
    if (!have_drives && drives) env.push_back(std::string("KORVANEX_DRIVES=") + drives);
    env.push_back(std::string(rt::dos::kStateEnv) + "=" + rt::dos::save_state());
    if (!state_file.empty()) env.push_back(std::string(rt::dos::kStateFileEnv) + "=" + state_file);

    // The pointers lead into the strings of argv and env, so neither vector may be changed from
    // here to the execve().
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    std::string cwd = rt::dos::to_host(rt::dos::current_path()).value_or("");

    termios tty_modes{};
    bool tty = ::isatty(in.base_.in) && ::tcgetattr(in.base_.in, &tty_modes) == 0;

    pid_t pid = ::fork();
    // An ignored signal stays ignored across execve(), so SIGPIPE must be set back or the program
    // would not end when its reader goes away.
    if (pid == 0) {
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        // All three are first copied to 3 or above, so that no dup2() overwrites a descriptor
        // still needed. With out 4 and err 1, for instance, putting 4 on 1 first would lose err.
        // The copies close at the execve(), while 0, 1 and 2 stay open.
        int a = ::fcntl(in.io_.in, F_DUPFD_CLOEXEC, 3);
        int b = ::fcntl(in.io_.out, F_DUPFD_CLOEXEC, 3);
        int c = ::fcntl(in.io_.err, F_DUPFD_CLOEXEC, 3);
        if (a >= 0) ::dup2(a, 0);
        if (b >= 0) ::dup2(b, 1);
        if (c >= 0) ::dup2(c, 2);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
            // Keep going in the interpreter's own directory.
        }
        ::execve(cargv[0], cargv.data(), cenv.data());
        if (errno == ENOEXEC) {  // a script without "#!" runs in the host's shell
            std::vector<char*> sh{const_cast<char*>("/bin/sh")};
            // cargv ends with its null pointer, so the copied list is ended too.
            sh.insert(sh.end(), cargv.begin(), cargv.end());
            ::execve("/bin/sh", sh.data(), cenv.data());
        }
        static const char msg[] = "Bad command or file name\r\n";
        ssize_t ignored = ::write(2, msg, sizeof msg - 1);
        (void)ignored;
        ::_exit(127);
    }
    if (pid < 0) {
        if (!state_file.empty()) ::unlink(state_file.c_str());
        return in.fail("Insufficient memory");
    }
    int status = 0;
    // Ctrl+C also interrupts this wait. The interpreter keeps waiting for the child, and g_break
    // stays set for the batch loop or the prompt to deal with.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal gives 128 plus its number, so SIGINT, which is 2, gives 130.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A program killed by a signal had no chance to put the terminal back.
    if (tty && WIFSIGNALED(status)) ::tcsetattr(in.base_.in, TCSANOW, &tty_modes);
    in.errorlevel_ = code & 0xFF;
    if (!state_file.empty()) {
        // An empty file means that the program handed nothing back, and the drive and directory
        // state stays as it was.
        if (auto s = read_file(state_file); s && !s->empty()) rt::dos::load_state(*s);
        ::unlink(state_file.c_str());
    }
}

}  // namespace cmd
