// Where SORVIK's output goes. Lines go to standard output (mirrored into the screen model, so
// a full-screen moment shows them behind its box); the full-screen moments use the terminal
// only when standard input and output are both terminals, and fall back to plain lines that
// wait for nothing.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace rt { class Console; }

namespace sv {

enum class Ui {
    Auto,     // the terminal when stdin and stdout are ttys, else plain lines
    Console,  // the console already set (tests with a headless console)
    Plain,    // never full screen
};

struct DisplayState {
    Ui ui = Ui::Auto;
    std::string* capture = nullptr;      // tests: standard output goes here
    std::string* capture_err = nullptr;  // tests: the plain messages go here
    bool at_line_start = true;
};
DisplayState& display();
void reset_display();

// The console of a run without a terminal: the real clock, no keys, no waits.
std::unique_ptr<rt::Console> plain_console();

bool full_screen();  // whether a moment may draw and wait for keys

// Standard output, DOS style: texts at the cursor and new lines between them.
void out(std::string_view text);
void out_newline();
void out_bell();             // only a terminal hears it
void out_finish();           // ends an open line, so the shell prompt starts on its own
void err_line(std::string_view text);

// The message box, or on a plain run the trimmed text as a line on standard error.
void message(const std::string& text);
// A timed key wait that only a terminal makes: a plain run does not sleep.
int timed_wait(int seconds);

// A full-screen moment: takes the terminal (main screen, not the alternate one) for the
// duration of fn and gives it back restored. False when there is no terminal for it.
bool moment(const std::function<void()>& fn);

}  // namespace sv
