/*
 * Keeps the one console of the process and implements the headless one, which plays a key script
 * instead of reading a keyboard. present copies the screen, and read_key stores that copy together
 * with the key it hands out, so a snapshot shows what was last presented before the key.
 */
#include "runtime/console/console.h"

#include <time.h>
#include <unistd.h>

#include <stdexcept>

#include "runtime/keys/keys.h"

namespace rt {

namespace {

// The static inside the function is built on first use, so callers need no set-up order.
std::unique_ptr<Console>& current() {
    static std::unique_ptr<Console> c;
    return c;
}

Clock::time_point default_start() {
    struct tm lt{};
    lt.tm_year = 2026 - 1900;
    lt.tm_mon = 0;
    lt.tm_mday = 15;
    lt.tm_hour = 10;
    lt.tm_isdst = -1;
    return Clock::from_time_t(mktime(&lt));
}

// Turns a position into a grid index, or -1 when it is off the screen.
int bounded(int col, int row) {
    return (col >= 0 && col < kCols && row >= 0 && row < kRows) ? row * kCols + col : -1;
}

}  // namespace

Console& console() {
    // Library code may run before any set-up: it gets a headless console without keys.
    if (!current()) current() = std::make_unique<HeadlessConsole>();
    return *current();
}

// Destroys the previous console, so a reference obtained from console() earlier must not be used
// afterwards.
void set_console(std::unique_ptr<Console> c) { current() = std::move(c); }

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

std::string HeadlessConsole::Snapshot::text(int col, int row, int len) const {
    std::string out;
    for (int i = 0; i < len; ++i) {
        int at = bounded(col + i, row);
        out += static_cast<char>(at < 0 ? ' ' : cells[static_cast<size_t>(at)].ch);
    }
    return out;
}

std::string HeadlessConsole::Snapshot::row_text(int row) const { return text(0, row, kCols); }

uint8_t HeadlessConsole::Snapshot::attr(int col, int row) const {
    int at = bounded(col, row);
    return at < 0 ? 0x07 : cells[static_cast<size_t>(at)].attr;
}

HeadlessConsole::HeadlessConsole(std::vector<int> keys) : keys_(std::move(keys)), now_(default_start()) {
    shown_.fill(Cell{});
}

void HeadlessConsole::add_keys(const std::vector<int>& keys) {
    keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void HeadlessConsole::add_text(const std::string& text) {
    for (unsigned char c : text) keys_.push_back(c);
}

size_t HeadlessConsole::keys_left() const { return keys_.size() - next_; }

void HeadlessConsole::present(const Screen& s) {
    shown_ = s.grid();
    shown_col_ = s.cursor_col();
    shown_row_ = s.cursor_row();
    shown_cursor_ = s.cursor_visible();
    int rung = s.bells_rung();
    if (rung < seen_bells_) seen_bells_ = 0;  // the screen was reset
    // Adds only the bells since the last call: 3 seen and 5 rung adds 2.
    bells_ += rung - seen_bells_;
    seen_bells_ = rung;
}

int HeadlessConsole::read_key(int timeout_ms) {
    int key;
    if (next_ < keys_.size()) {
        reads_past_end_ = 0;
        key = keys_[next_++];
    } else {
        // Counts reads in a row without a scripted key, so that a program waiting for one ends
        // with an exception instead of looping forever.
        if (++reads_past_end_ > kMaxReadsPastScript)
            throw std::runtime_error("headless console: the key script ran out");
        // A read without a time limit gets Esc, so that the program can back out; a timed one gets
        // 0 and moves the clock on without really waiting.
        if (timeout_ms < 0) {
            key = K_ESC;
        } else {
            key = 0;
            now_ += std::chrono::milliseconds(timeout_ms);
        }
    }
    snapshots_.push_back(Snapshot{shown_, shown_col_, shown_row_, shown_cursor_, key});
    return key;
}

// Takes a key from the same script but records no snapshot.
int HeadlessConsole::poll_key() { return next_ < keys_.size() ? keys_[next_++] : 0; }

bool HeadlessConsole::key_pending() { return next_ < keys_.size(); }

}  // namespace rt
