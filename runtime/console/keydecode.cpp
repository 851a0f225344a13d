#include "runtime/console/keydecode.h"

#include <string>

#include "runtime/console/cp437.h"
#include "runtime/keys/keys.h"

namespace rt::term {

namespace {

enum Mod { SHIFT = 1, ALT = 2, CTRL = 4 };

// xterm's modifier parameter is 1 + a bit set of Shift, Alt, Ctrl (Meta counts as Alt).
int mods_from_param(int p) {
    if (p < 2 || p > 16) return 0;
    int m = p - 1;
    return (m & 1 ? SHIFT : 0) | (m & 10 ? ALT : 0) | (m & 4 ? CTRL : 0);
}

// The grey keys: plain, Ctrl and Alt codes (Shift gives the plain code, as the BIOS does).
struct Grey { int plain, ctrl, alt; };

int grey(Grey g, int mods) {
    if (mods & CTRL) return g.ctrl;
    if (mods & ALT) return g.alt;
    return g.plain;
}

constexpr Grey kHome{K_HOME, K_CTRL_HOME, K_ALT_HOME};
constexpr Grey kEnd{K_END, K_CTRL_END, K_ALT_END};
constexpr Grey kUp{K_UP, K_CTRL_UP, K_ALT_UP};
constexpr Grey kDown{K_DOWN, K_CTRL_DOWN, K_ALT_DOWN};
constexpr Grey kLeft{K_LEFT, K_CTRL_LEFT, K_ALT_LEFT};
constexpr Grey kRight{K_RIGHT, K_CTRL_RIGHT, K_ALT_RIGHT};
constexpr Grey kPgUp{K_PGUP, K_CTRL_PGUP, K_ALT_PGUP};
constexpr Grey kPgDn{K_PGDN, K_CTRL_PGDN, K_ALT_PGDN};
constexpr Grey kIns{K_INS, K_CTRL_INS, K_ALT_INS};
constexpr Grey kDel{K_DEL, K_CTRL_DEL, K_ALT_DEL};

// Function key n (1..12) with modifiers.
int fkey(int n, int mods) {
    if (n >= 11) {
        int i = n - 11;
        if (mods & CTRL) return 0x8089 + i;
        if (mods & ALT) return 0x808B + i;
        if (mods & SHIFT) return 0x8087 + i;
        return K_F11 + i;
    }
    int i = n - 1;
    if (mods & CTRL) return K_CTRL_F1 + i;
    if (mods & ALT) return K_ALT_F1 + i;
    if (mods & SHIFT) return K_SHIFT_F1 + i;
    return K_F1 + i;
}

// Final letter of a CSI or SS3 sequence (A, B, H, P, ...), 0 when it names no key.
int letter_key(char f, int mods) {
    switch (f) {
        case 'A': return grey(kUp, mods);
        case 'B': return grey(kDown, mods);
        case 'C': return grey(kRight, mods);
        case 'D': return grey(kLeft, mods);
        case 'H': return grey(kHome, mods);
        case 'F': return grey(kEnd, mods);
        case 'P': return fkey(1, mods);
        case 'Q': return fkey(2, mods);
        case 'R': return fkey(3, mods);
        case 'S': return fkey(4, mods);
        case 'Z': return K_SHIFT_TAB;
        default: return 0;
    }
}

// CSI n ~ (VT220 editing and function keys).
int tilde_key(int n, int mods) {
    switch (n) {
        case 1: case 7: return grey(kHome, mods);
        case 2: return grey(kIns, mods);
        case 3: return grey(kDel, mods);
        case 4: case 8: return grey(kEnd, mods);
        case 5: return grey(kPgUp, mods);
        case 6: return grey(kPgDn, mods);
        case 11: case 12: case 13: case 14: case 15: return fkey(n - 10, mods);
        case 17: case 18: case 19: case 20: case 21: return fkey(n - 11, mods);
        case 23: case 24: return fkey(n - 12, mods);
        default: return 0;
    }
}

// Parameters "a;b" of a sequence, each capped so a hostile run of digits cannot overflow.
void params(std::string_view p, int& first, int& second) {
    first = second = 0;
    int* cur = &first;
    bool seen_sep = false;
    for (char c : p) {
        if (c >= '0' && c <= '9') {
            if (*cur < 10000) *cur = *cur * 10 + (c - '0');
        } else if (c == ';' && !seen_sep) {
            seen_sep = true;
            cur = &second;
        } else if (c == ';') {
            break;
        }
    }
}

// Alt and a single key sent as Esc followed by it.
int alt_of(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return alt_letter(static_cast<char>(c));
    if (c >= '1' && c <= '9') return K_ALT_1 + (c - '1');
    if (c == '0') return K_ALT_1 + 9;
    if (c == '-') return 0x8082;
    if (c == '=') return 0x8083;
    if (c == 0x7F || c == 0x08) return 0x800E;
    if (c == '\r') return 0x801C;
    return 0;
}

constexpr size_t kMaxSequence = 32;

enum class Step { Done, Incomplete };

struct Decoder {
    std::string_view in;
    bool timed_out;
    Decoded out;

    void emit(int k) {
        if (k) out.keys.push_back(k);
    }

    // One plain byte (not Esc) at position i; returns the bytes it took, 0 if incomplete.
    size_t plain(size_t i) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == 0x7F || c == 0x08) {
            emit(K_BS);
            return 1;
        }
        if (c == '\r') {
            emit(K_ENTER);
            // A terminal that sends CR LF for Enter gives one key, not two.
            return (i + 1 < in.size() && in[i + 1] == '\n') ? 2 : 1;
        }
        if (c == '\n') {
            emit(K_ENTER);
            return 1;
        }
        if (c == 0) {
            emit(0x8003);  // Ctrl-@ / Ctrl-Space
            return 1;
        }
        if (c < 0x80) {
            emit(c);
            return 1;
        }
        // UTF-8: the character's CP437 code, or nothing when CP437 lacks it.
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (len == 0 || c > 0xF4) return 1;  // a stray byte
        if (i + len > in.size()) {
            for (size_t j = i + 1; j < in.size(); ++j)
                if ((static_cast<unsigned char>(in[j]) & 0xC0) != 0x80) return 1;
            return timed_out ? in.size() - i : 0;
        }
        char32_t u = c & (0x7F >> len);
        for (size_t j = 1; j < len; ++j) {
            unsigned char cc = static_cast<unsigned char>(in[i + j]);
            if ((cc & 0xC0) != 0x80) return 1;
            u = (u << 6) | (cc & 0x3F);
        }
        int code = cp437::from_unicode(u);
        if (code > 0) emit(code);
        return len;
    }

    // A sequence starting with Esc at i; returns bytes taken, 0 if incomplete.
    size_t escape(size_t i) {
        size_t n = in.size() - i;
        if (n == 1) {
            if (!timed_out) return 0;
            emit(K_ESC);
            return 1;
        }
        unsigned char c = static_cast<unsigned char>(in[i + 1]);
        if (c == '[') return csi(i);
        if (c == 'O') return ss3(i);
        if (c == 0x1B) {
            // Esc Esc [ ...: some terminals send Alt + a grey key as Esc and its sequence.
            if (n == 2 && !timed_out) return 0;
            if (n > 2 && (in[i + 2] == '[' || in[i + 2] == 'O')) {
                Decoder sub{in, timed_out, {}};
                size_t rest = sub.escape(i + 1);
                if (rest == 0) return 0;
                if (sub.out.keys.size() == 1) {
                    int k = sub.out.keys[0];
                    for (Grey g : {kHome, kEnd, kUp, kDown, kLeft, kRight, kPgUp, kPgDn, kIns, kDel})
                        if (k == g.plain) {
                            emit(g.alt);
                            return 1 + rest;
                        }
                }
            }
            emit(K_ESC);
            return 1;
        }
        int a = alt_of(c);
        if (a) {
            emit(a);
            return 2;
        }
        // Esc followed by anything else: the Esc key, then that byte on its own.
        emit(K_ESC);
        return 1;
    }

    size_t csi(size_t i) {
        // Linux console function keys: Esc [ [ A .. Esc [ [ E.
        if (i + 2 < in.size() && in[i + 2] == '[') {
            if (i + 3 >= in.size()) return finish_incomplete(i);
            char f = in[i + 3];
            if (f >= 'A' && f <= 'E') emit(fkey(f - 'A' + 1, 0));
            return 4;
        }
        size_t j = i + 2;
        while (j < in.size()) {
            unsigned char c = static_cast<unsigned char>(in[j]);
            if (c >= 0x40 && c <= 0x7E) break;           // final byte
            if (c < 0x20 || c > 0x7E) return j - i;      // broken: drop what came so far
            if (j - i > kMaxSequence) return j - i;      // runaway: drop it
            ++j;
        }
        if (j >= in.size()) return finish_incomplete(i);
        std::string_view p = in.substr(i + 2, j - (i + 2));
        char f = in[j];
        int a, b;
        params(p, a, b);
        bool private_params = !p.empty() && (p[0] == '<' || p[0] == '=' || p[0] == '>' || p[0] == '?');
        if (!private_params) {
            if (f == '~') {
                emit(tilde_key(a, mods_from_param(b)));
            } else {
                // CSI 1;5A and friends; also CSI 5A from old terminals.
                int m = b ? b : a;
                emit(letter_key(f, mods_from_param(m)));
            }
        }
        return j - i + 1;
    }

    size_t ss3(size_t i) {
        size_t j = i + 2;
        while (j < in.size() && ((in[j] >= '0' && in[j] <= '9') || in[j] == ';')) {
            if (j - i > kMaxSequence) return j - i;
            ++j;
        }
        if (j >= in.size()) {
            if (!timed_out) return 0;
            if (j == i + 2) {
                emit(K_ALT_O);  // Esc O with nothing after it was Alt-O
                return 2;
            }
            return in.size() - i;
        }
        int a, b;
        params(in.substr(i + 2, j - (i + 2)), a, b);
        int m = b ? b : a;
        char f = in[j];
        int k = letter_key(f, mods_from_param(m));
        if (!k) {
            // Keypad in application mode: Enter and the digits' own characters.
            if (f == 'M') k = K_ENTER;
            else if (f >= 'p' && f <= 'y') k = '0' + (f - 'p');
        }
        emit(k);
        return j - i + 1;
    }

    // An unfinished CSI: wait for more, or after the timeout take it as Esc and the rest.
    size_t finish_incomplete(size_t) {
        if (!timed_out) return 0;
        emit(K_ESC);
        return 1;
    }

    void run() {
        size_t i = 0;
        while (i < in.size()) {
            size_t used = in[i] == 0x1B ? escape(i) : plain(i);
            if (used == 0) break;
            i += used;
        }
        out.consumed = i;
    }
};

}  // namespace

Decoded decode_keys(std::string_view bytes, bool timed_out) {
    Decoder d{bytes, timed_out, {}};
    d.run();
    return std::move(d.out);
}

}  // namespace rt::term
