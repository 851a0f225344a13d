// The terminal console: a real tty in raw mode showing the screen model as UTF-8 with
// 16-colour SGR, sending only what changed since the last frame.
//
// Colours: DOS colour numbers are mapped to the ANSI order; foreground 8-15 use the bright
// SGR codes 90-97; the background's high bit (blink on a DOS display) shows as a bright
// background (100-107), since blinking text is never wanted here.
// Monochrome (NO_COLOR, or a terminal without colours): a background other than black shows
// reversed, the intensity bit as bold, foreground 1 on black underlined.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/console/console.h"

namespace rt {

// Turns frames of the screen model into terminal bytes, keeping the last frame sent so
// that the next one costs only its changed cells. Pure: no I/O.
class FrameEncoder {
public:
    // The bytes that bring the terminal from the last frame to this one (all of it the first
    // time and after invalidate()).
    std::string encode(const Grid& cells, int cursor_col, int cursor_row, bool cursor_visible,
                       bool colour);
    void invalidate();  // the terminal's contents are unknown: send everything next time

private:
    void move_to(std::string& out, int col, int row, const Grid& cells, bool colour);
    void set_attr(std::string& out, uint8_t attr, bool colour);

    Grid last_{};
    bool valid_ = false;
    int col_ = -1, row_ = -1;  // where the terminal's cursor is, -1 when unknown
    int attr_ = -1;            // the attribute the terminal writes in, -1 when unknown
    bool colour_ = true;
    int cursor_shown_ = -1;    // -1 unknown, 0 hidden, 1 shown
};

struct TerminalOptions {
    bool alternate_screen = true;
    int in_fd = -1;   // -1: standard input
    int out_fd = -1;  // -1: standard output
};

class TerminalConsole : public Console {
public:
    explicit TerminalConsole(const TerminalOptions& opts);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void present(const Screen& s) override;
    int read_key(int timeout_ms) override;
    int poll_key() override;
    bool key_pending() override;
    Clock::time_point now() override { return Clock::now(); }
    void sleep_ms(int ms) override;
    bool colour_display() override;
    void suspend() override;
    void resume() override;
    int input_fd() const override { return in_fd_; }

    size_t bytes_sent() const { return bytes_sent_; }
    void redraw_all() { encoder_.invalidate(); }

private:
    void pull(int wait_ms);
    void decode(bool timed_out);
    void handle_events();
    bool size_ok(int& w, int& h) const;
    void wait_for_size(int w, int h);
    void send(const std::string& bytes);

    int in_fd_, out_fd_;
    bool alternate_;
    bool owns_tty_ = false;
    bool main_cleared_ = false;
    FrameEncoder encoder_;
    const Screen* last_screen_ = nullptr;
    int seen_bells_ = 0;
    std::string inbuf_;
    long long last_byte_ms_ = 0;
    std::vector<int> keys_;
    size_t bytes_sent_ = 0;
};

std::unique_ptr<TerminalConsole> open_terminal(const TerminalOptions& opts);

// Whether a terminal shows colours, from NO_COLOR, TERM and COLORTERM (any may be null).
bool colour_terminal(const char* no_color, const char* term, const char* colorterm);

}  // namespace rt
