// The device behind screen and keys: a real terminal, or a headless one for tests.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "runtime/screen/screen.h"

namespace rt {

using Clock = std::chrono::system_clock;

class Console {
public:
    virtual ~Console() = default;
    // Show the screen model (only what changed since the last frame) and ring its bells.
    virtual void present(const Screen& s) = 0;
    // Wait for a key at most timeout_ms (negative: no limit); 0 when the time ran out.
    virtual int read_key(int timeout_ms) = 0;
    // A key that is already there, or 0; never waits, never records a snapshot.
    virtual int poll_key() = 0;
    virtual bool key_pending() = 0;
    virtual Clock::time_point now() = 0;  // virtual time in the headless console
    virtual void sleep_ms(int ms) = 0;
    virtual bool colour_display() = 0;  // NO_COLOR, the terminal's colours
    // Give the tty back (cooked mode, main screen, cursor shown) and take it again.
    // The run operation and the typed-command exit use these.
    virtual void suspend() {}
    virtual void resume() {}
    // File descriptor that delivers key bytes, for polling together with a child's pty; -1 if none.
    virtual int input_fd() const { return -1; }
};

Console& console();
void set_console(std::unique_ptr<Console> c);  // takes effect for screen, keys and clock

// A real tty. alternate_screen for korvanex; restores the terminal on every way out
// (normal exit, error, SIGINT, SIGTERM, SIGHUP).
std::unique_ptr<Console> make_terminal_console(bool alternate_screen = true);
bool stdout_is_terminal();

// Tests: keys come from a script, each key read records a snapshot of the screen first,
// and time is virtual (a wait with no key left returns as if its time ran out).
// So that a test always ends: a wait without limit and no key left gets K_ESC (recorded in
// its snapshot like any key), and once the script is used up, a long run of further reads
// (kMaxReadsPastScript) throws std::runtime_error instead of looping for ever.
// The virtual clock starts at 2026-01-15 10:00:00 local time.
class HeadlessConsole : public Console {
public:
    struct Snapshot {
        Grid cells;
        int cursor_col, cursor_row;
        bool cursor_visible;
        int key;  // the key handed out after this snapshot (0: the wait timed out)
        std::string text(int col, int row, int len) const;
        std::string row_text(int row) const;
        uint8_t attr(int col, int row) const;
    };
    static constexpr int kMaxReadsPastScript = 5000;
    explicit HeadlessConsole(std::vector<int> keys = {});
    void add_keys(const std::vector<int>& keys);
    void add_text(const std::string& text);  // each byte as its key code
    size_t keys_left() const;
    const std::vector<Snapshot>& snapshots() const { return snapshots_; }
    int bells() const { return bells_; }
    void set_colour_display(bool c) { colour_ = c; }
    void set_time(Clock::time_point t) { now_ = t; }
    void advance(std::chrono::milliseconds d) { now_ += d; }

    void present(const Screen& s) override;
    int read_key(int timeout_ms) override;
    int poll_key() override;
    bool key_pending() override;
    Clock::time_point now() override { return now_; }
    void sleep_ms(int ms) override { now_ += std::chrono::milliseconds(ms); }
    bool colour_display() override { return colour_; }

private:
    std::vector<int> keys_;
    size_t next_ = 0;
    std::vector<Snapshot> snapshots_;
    Grid shown_{};
    int shown_col_ = 0, shown_row_ = 0;
    bool shown_cursor_ = true;
    int seen_bells_ = 0;       // the screen's bell count at the last present
    int reads_past_end_ = 0;
    int bells_ = 0;
    bool colour_ = true;
    Clock::time_point now_;
};

}  // namespace rt
