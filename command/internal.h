// What the parts of the interpreter share among themselves.
#pragma once
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "command/interp.h"
#include "command/parse.h"

namespace cmd {

extern volatile sig_atomic_t g_break;

// Nesting limits: a batch that calls itself, or a shell that starts itself, ends with a
// message instead of running out of stack.
inline constexpr size_t kMaxBatchDepth = 64;
inline constexpr int kMaxShellDepth = 16;

struct Builtins {
    // Runs word as an internal command; false when it is not one.
    static bool run(Interpreter& in, const std::string& word, const std::string& rest);
};

struct Launcher {
    struct Found {
        bool batch = false;
        std::string dos;   // the DOS path found
        std::string host;  // its host path
    };
    // DOS search order: the named directory, or the current one and then each %PATH%
    // entry; in each NAME.COM, NAME.EXE, NAME.BAT, then NAME (an executable host file).
    static std::optional<Found> find(const Interpreter& in, const std::string& name);
    // A program or batch file that is not internal; "Bad command or file name" if none.
    static void run(Interpreter& in, const std::string& word, const std::string& rest);
    // A nested interpreter ("command /c ...", "command" alone).
    static void nested(Interpreter& in, const std::string& rest);
    // The argument words a host program gets: DOS paths as host paths.
    static std::vector<std::string> host_args(const std::string& rest);
};

// Lines of a DOS text file as batch files and FOR (@FILE) read them: CR LF, LF or CR end
// a line, Ctrl-Z ends the file. Empty optional when it cannot be read.
std::optional<std::vector<std::string>> read_lines(const std::string& dos_path);
std::optional<std::string> read_file(const std::string& host_path);  // to Ctrl-Z

bool write_all(int fd, const std::string& data);
int read_key(int fd);                         // one byte, unbuffered even on a tty; -1 at end
int read_line(int fd, std::string& line);     // 1 a line, 0 end of input, -1 a break

// A device or file opened for a redirection or COPY. owned: the caller closes fd.
struct Opened {
    int fd = -1;
    bool owned = false;
    std::string error;  // the DOS text when fd < 0
};
Opened open_input(const std::string& word, const Io& base);
Opened open_output(const std::string& word, bool append, const Io& base);
std::string com_path(int n);  // KORVANEX_COMn or /dev/ttyS(n-1)

}  // namespace cmd
