#include "sorvik/display.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "runtime/console/console.h"
#include "runtime/keys/keys.h"
#include "runtime/screen/screen.h"
#include "shared/msgbox.h"
#include "shared/strings.h"

namespace sv {

DisplayState& display() {
    static DisplayState d;
    return d;
}

void reset_display() { display() = DisplayState{}; }


namespace {

bool terminals() { return rt::stdout_is_terminal() && ::isatty(0); }

// Between the moments, and on a run without a terminal: the real clock, no keys, no waits.
class PlainConsole : public rt::Console {
public:
    void present(const rt::Screen&) override {}
    int read_key(int) override { return 0; }
    int poll_key() override { return 0; }
    bool key_pending() override { return false; }
    rt::Clock::time_point now() override { return rt::Clock::now(); }
    void sleep_ms(int) override {}
    bool colour_display() override { return true; }
};

void raw_out(std::string_view s) {
    DisplayState& d = display();
    if (s.empty()) return;
    if (d.capture) d.capture->append(s);
    else std::fwrite(s.data(), 1, s.size(), stdout);
    d.at_line_start = s.back() == '\n';
}

}  // namespace

std::unique_ptr<rt::Console> plain_console() { return std::make_unique<PlainConsole>(); }

bool full_screen() {
    switch (display().ui) {
    case Ui::Console: return true;
    case Ui::Plain: return false;
    case Ui::Auto: return terminals();
    }
    return false;
}

void out(std::string_view text) {
    raw_out(text);
    rt::screen().write(text);
}

void out_newline() {
    raw_out("\n");
    rt::screen().newline();
}

void out_bell() {
    if (display().ui == Ui::Auto && rt::stdout_is_terminal()) raw_out("\a");
    rt::screen().bell();
}

void out_finish() {
    if (!display().at_line_start) raw_out("\n");
    if (!display().capture) std::fflush(stdout);
}

void err_line(std::string_view text) {
    DisplayState& d = display();
    std::string line(text);
    line += '\n';
    if (d.capture_err) {
        d.capture_err->append(line);
        return;
    }
    std::fflush(stdout);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

bool moment(const std::function<void()>& fn) {
    DisplayState& d = display();
    if (!full_screen()) return false;
    if (d.ui == Ui::Console) {
        fn();
        return true;
    }
    std::fflush(stdout);
    rt::set_console(rt::make_terminal_console(false));
    // The terminal is given back on every way out of fn, errors included.
    struct Release {
        ~Release() {
            const rt::Screen& s = rt::screen();
            rt::console().present(s);
            // Giving the terminal back leaves its cursor on the line after what the screen
            // used, so the lines that follow go on below it.
            rt::set_console(plain_console());
        }
    } release;
    fn();
    return true;
}

void message(const std::string& text) {
    if (!moment([&] { kx::message_box(text); })) err_line(kx::trim(text));
}

int timed_wait(int seconds) {
    int key = 0;
    moment([&] { key = rt::wait_key(seconds); });
    return key;
}

}  // namespace sv
