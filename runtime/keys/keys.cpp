/*
 * Merges keys the program has queued for itself with keys from the console into one stream of
 * codes. read_key and wait_key first have the console show the screen, then take the oldest queued
 * key, and turn to the console only when the queue is empty. Both hand a key out through take,
 * which records it as the last key until set_last_key or the next key replaces it. The queue and
 * the last key share one state object; alt_letter and key_name only translate codes and do not
 * touch it.
 */
#include "runtime/keys/keys.h"

#include <chrono>
#include <cstdio>
#include <deque>

#include "runtime/clock/clock.h"
#include "runtime/console/console.h"
#include "runtime/screen/screen.h"

namespace rt {

namespace {

struct KeyState {
    std::deque<int> type_ahead;
    int last = 0;
};

KeyState& state() {
    static KeyState s;
    return s;
}

constexpr long kDayMs = 86400L * 1000;

// Milliseconds since midnight, by the time of day as DOS keeps it.
long ms_since_midnight() {
    auto now = console().now();
    long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    // The remainder is negative for a clock set before the epoch; adding 1000 brings it into
    // 0..999.
    if (ms < 0) ms += 1000;
    return seconds_since_midnight() * 1000 + ms;
}

int take(int code) {
    state().last = code;
    return code;
}

// Letters in keyboard order with their scan codes.
constexpr const char* kRowQ = "QWERTYUIOP";  // 0x10..
constexpr const char* kRowA = "ASDFGHJKL";   // 0x1E..
constexpr const char* kRowZ = "ZXCVBNM";     // 0x2C..

}  // namespace

// A code is the row's base plus the letter's place in the row: 'd' becomes 'D', third in the A
// row, so 0x801E + 2 = 0x8020.
int alt_letter(char letter) {
    char u = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 32) : letter;
    struct Row { const char* keys; int base; };
    for (Row r : {Row{kRowQ, 0x8010}, Row{kRowA, 0x801E}, Row{kRowZ, 0x802C}})
        for (int i = 0; r.keys[i]; ++i)
            if (r.keys[i] == u) return r.base + i;
    return 0;
}

std::string key_name(int code) {
    struct Named { int code; const char* name; };
    static const Named names[] = {
        {K_NONE, "none"}, {K_BS, "Backspace"}, {K_TAB, "Tab"}, {K_ENTER, "Enter"},
        {K_ESC, "Esc"}, {K_SPACE, "Space"}, {K_SHIFT_TAB, "Shift-Tab"},
        {K_HOME, "Home"}, {K_UP, "Up"}, {K_PGUP, "PgUp"}, {K_LEFT, "Left"},
        {K_RIGHT, "Right"}, {K_END, "End"}, {K_DOWN, "Down"}, {K_PGDN, "PgDn"},
        {K_INS, "Ins"}, {K_DEL, "Del"}, {K_F11, "F11"}, {K_F12, "F12"},
        {K_CTRL_LEFT, "Ctrl-Left"}, {K_CTRL_RIGHT, "Ctrl-Right"}, {K_CTRL_END, "Ctrl-End"},
        {K_CTRL_PGDN, "Ctrl-PgDn"}, {K_CTRL_HOME, "Ctrl-Home"}, {K_CTRL_PGUP, "Ctrl-PgUp"},
        {K_CTRL_UP, "Ctrl-Up"}, {K_CTRL_DOWN, "Ctrl-Down"}, {K_CTRL_INS, "Ctrl-Ins"},
        {K_CTRL_DEL, "Ctrl-Del"}, {K_ALT_HOME, "Alt-Home"}, {K_ALT_UP, "Alt-Up"},
        {K_ALT_PGUP, "Alt-PgUp"}, {K_ALT_LEFT, "Alt-Left"}, {K_ALT_RIGHT, "Alt-Right"},
        {K_ALT_END, "Alt-End"}, {K_ALT_DOWN, "Alt-Down"}, {K_ALT_PGDN, "Alt-PgDn"},
        {K_ALT_INS, "Alt-Ins"}, {K_ALT_DEL, "Alt-Del"},
        {0x8087, "Shift-F11"}, {0x8088, "Shift-F12"}, {0x8089, "Ctrl-F11"},
        {0x808A, "Ctrl-F12"}, {0x808B, "Alt-F11"}, {0x808C, "Alt-F12"},
        {0x800E, "Alt-Backspace"}, {0x801C, "Alt-Enter"}, {0x8082, "Alt--"},
        {0x8083, "Alt-="}, {0x8003, "Ctrl-@"},
    };
    // The table goes first because it overlaps the ranges below: 8, 9 and 13 would otherwise come
    // out as Ctrl-H, Ctrl-I and Ctrl-M.
    for (const Named& n : names)
        if (n.code == code) return n.name;
    char buf[32];
    auto fkey = [&](const char* prefix, int base) -> bool {
        if (code >= base && code < base + 10) {
            std::snprintf(buf, sizeof buf, "%sF%d", prefix, code - base + 1);
            return true;
        }
        return false;
    };
    if (fkey("", K_F1) || fkey("Shift-", K_SHIFT_F1) || fkey("Ctrl-", K_CTRL_F1) ||
        fkey("Alt-", K_ALT_F1))
        return buf;
    if (code >= K_ALT_1 && code < K_ALT_1 + 10) {
        // The tenth key of the run is the digit 0: K_ALT_1 + 9 gives 10 % 10.
        std::snprintf(buf, sizeof buf, "Alt-%d", (code - K_ALT_1 + 1) % 10);
        return buf;
    }
    for (char c = 'A'; c <= 'Z'; ++c)
        if (alt_letter(c) == code) return std::string("Alt-") + c;
    if (code >= 1 && code <= 26) return std::string("Ctrl-") + static_cast<char>('A' + code - 1);
    if (code > 32 && code < 256) return std::string(1, static_cast<char>(code));
    // What is left, such as 28 to 31, is shown as a number, in hex when the extended-key bit is
    // set.
    std::snprintf(buf, sizeof buf, code & 0x8000 ? "key 0x%04X" : "key %d", code);
    return buf;
}

int read_key() {
    console().present(screen());
    KeyState& s = state();
    if (!s.type_ahead.empty()) {
        int k = s.type_ahead.front();
        s.type_ahead.pop_front();
        return take(k);
    }
    // A zero from the console is no key, so the wait goes on.
    int k = 0;
    while (k == 0) k = console().read_key(-1);
    return take(k);
}

// A wait that runs out returns 0 and leaves the last key as it was.
int wait_key(int seconds) {
    console().present(screen());
    KeyState& s = state();
    if (!s.type_ahead.empty()) {
        int k = s.type_ahead.front();
        s.type_ahead.pop_front();
        return take(k);
    }
    if (seconds <= 0) {
        // No time to wait: only a key that is already there.
        int k = console().poll_key();
        return k ? take(k) : 0;
    }
    const long limit = seconds * 1000L;
    // Started one second before midnight at 86,399,000 and read again at 500, the sum below gives
    // 1,500 ms.
    const long start = ms_since_midnight();
    for (;;) {
        // The time of day wraps at midnight; the distance travelled is taken modulo a day.
        long elapsed = (ms_since_midnight() - start + kDayMs) % kDayMs;
        if (elapsed >= limit) return 0;
        // If the console comes back without a key before the time is up, the loop waits only for
        // what remains.
        int k = console().read_key(static_cast<int>(limit - elapsed));
        if (k) return take(k);
    }
}

int last_key() { return state().last; }
void set_last_key(int code) { state().last = code; }

void push_key(int code) { state().type_ahead.push_back(code); }

bool key_waiting() { return !state().type_ahead.empty() || console().key_pending(); }

// Only the program's own queue: keys the user (or a test script) has typed stay theirs.
void clear_type_ahead() { state().type_ahead.clear(); }

// A key already queued answers the prompt at once, and the key taken becomes the last key.
void press_any_key() {
    screen().write("Press any key to continue...");
    read_key();
}

}  // namespace rt
