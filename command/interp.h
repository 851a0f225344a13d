// The command interpreter: command lines, internal commands, batch files, redirection and
// pipes, and host programs found by their DOS names. It works on file descriptors, so a
// test can run it in-process with its output in a file, and the program runs it on 0, 1, 2.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace cmd {

struct Io {
    int in = 0, out = 1, err = 2;
};

class Interpreter {
public:
    // The variables come from the process environment; %PATH% is the DOS form of the host
    // PATH (the host PATH itself is kept for the host programs, see child_path()).
    explicit Interpreter(Io io = {});
    // A nested interpreter ("command", "command.com"): a copy of the parent's variables.
    Interpreter(const Interpreter& parent, Io io);

    int run_line(const std::string& line);  // "/C line": the exit code of the last program
    int run_interactive();                  // prompt, lines until EXIT or end of input
    int errorlevel() const { return errorlevel_; }

    const std::string* var(const std::string& name) const;  // any case
    void set_var(const std::string& name, const std::string& value);  // "" removes it

    // The PATH a host program gets: the host PATH as it came while %PATH% is unchanged;
    // after a change, the host form of each %PATH% entry, then those host entries that
    // have no DOS form (they could not be written in %PATH%).
    std::string child_path() const;

    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    struct Frame {  // one running batch file
        std::string path;                // DOS path
        std::vector<std::string> lines;
        std::vector<std::string> args;   // %0 first
        size_t shift = 0;
        size_t pos = 0;                  // next line
    };

private:
    friend struct Builtins;
    friend struct Launcher;
    friend struct Access;

    void execute_line(const std::string& raw, bool from_batch);
    void run_pipeline(const std::string& line);
    void execute_segment(const std::string& text, Io io);
    void dispatch(const std::string& text);
    void run_frames(size_t base);
    void start_batch(const std::string& dos_path, std::vector<std::string> args, bool call);
    void do_if(const std::string& rest, Io io);
    void do_for(const std::string& rest, Io io);
    bool check_break();
    std::string prompt_text() const;

    void out(const std::string& s) const;
    void err(const std::string& s) const;
    void fail(const std::string& message);  // the message on stderr, ERRORLEVEL 1

    Io base_;
    Io io_;
    std::vector<std::pair<std::string, std::string>> env_;
    std::string host_path_, first_dos_path_;
    int errorlevel_ = 0;
    bool echo_ = true;
    bool exit_ = false;
    bool line_abort_ = false;  // GOTO or a chained batch ends the rest of the line
    bool echo_line_ = false;   // the line running now was echoed (FOR echoes its commands)
    int depth_ = 0;
    std::vector<Frame> frames_;
};

// The SIGINT handler of the program: a break stops the running batch after asking, never
// the interpreter itself.
void install_break_handler();

// The whole program: kcommand [/C line].
int main_entry(int argc, char** argv);

}  // namespace cmd
