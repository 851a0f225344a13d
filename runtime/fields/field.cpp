#include <algorithm>
#include <cctype>
#include <string>

#include "runtime/fields/fields.h"
#include "runtime/keys/keys.h"
#include "runtime/screen/screen.h"

namespace rt {

namespace {

std::function<void()>& field_help() {
    static std::function<void()> h;
    return h;
}

bool in_help = false;  // F1 inside the help's own fields ends them instead of nesting help

// What a picture asks for. A picture is "@" functions ("S" with an optional width, "!"),
// optionally followed by a blank and a template, or a template alone ("!", "99", ...).
struct Picture {
    int scroll = 0;        // "@Sn": columns shown; 0: as wide as the value
    bool upper = false;    // "@!" function
    std::string tmpl;      // one character per position; empty: any character anywhere
};

Picture parse(std::string_view pic) {
    Picture p;
    size_t i = 0;
    if (!pic.empty() && pic[0] == '@') {
        for (i = 1; i < pic.size() && pic[i] != ' '; ++i) {
            char c = pic[i];
            if (c == 'S' || c == 's') {
                int n = 0;
                while (i + 1 < pic.size() && std::isdigit(static_cast<unsigned char>(pic[i + 1])))
                    n = std::min(n * 10 + (pic[++i] - '0'), 1000);
                p.scroll = n;
            } else if (c == '!') {
                p.upper = true;
            }
        }
        if (i < pic.size()) ++i;  // the blank before a template
    }
    p.tmpl = std::string(pic.substr(i));
    return p;
}

char to_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The character as the position takes it, or 0 when the position refuses it.
char accept(const Picture& p, size_t pos, char c) {
    char t = pos < p.tmpl.size() ? p.tmpl[pos] : 'X';
    bool digit = c >= '0' && c <= '9';
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    switch (t) {
    case '9': if (!digit) return 0; break;
    case '#': if (!digit && c != ' ' && c != '-' && c != '+' && c != '.') return 0; break;
    case 'A': if (!alpha) return 0; break;
    case 'N': if (!alpha && !digit) return 0; break;
    case '!': c = to_upper(c); break;
    default: break;
    }
    return p.upper ? to_upper(c) : c;
}

int edit(std::string& value, int max_len, std::string_view picture, char placeholder) {
    Screen& s = screen();
    const Picture pic = parse(picture);
    const int len = std::max(0, pic.tmpl.empty()
                                    ? max_len
                                    : std::min(max_len, static_cast<int>(pic.tmpl.size())));
    const int col = s.cursor_col(), row = s.cursor_row();
    int width = pic.scroll > 0 ? std::min(pic.scroll, len) : len;
    width = std::min(width, kCols - col);  // a field never runs off the line

    std::string buf = value.substr(0, static_cast<size_t>(len));
    buf.resize(static_cast<size_t>(len), ' ');
    for (size_t i = 0; i < buf.size(); ++i)
        if (buf[i] != ' ') {
            char c = accept(pic, i, buf[i]);
            if (c) buf[i] = c;
        }
    const std::string original = buf;

    int pos = 0, offset = 0;
    bool insert = false;
    const bool was_visible = s.cursor_visible();
    auto text_end = [&] {
        size_t e = buf.find_last_not_of(' ');
        return e == std::string::npos ? 0 : static_cast<int>(e) + 1;
    };
    auto shown = [&](const std::string& b, int from) {
        std::string out = b.substr(static_cast<size_t>(from), static_cast<size_t>(width));
        if (placeholder) {
            int end = text_end();
            for (int i = 0; i < static_cast<int>(out.size()); ++i)
                if (from + i < end) out[static_cast<size_t>(i)] = placeholder;
        }
        return out;
    };
    // Cells are put directly, so that a control character in the value shows as its glyph
    // instead of ringing or moving the cursor.
    auto paint = [&](const std::string& b, int from, uint8_t attr) {
        const std::string text = shown(b, from);
        for (int i = 0; i < width; ++i)
            s.put(col + i, row,
                  Cell{static_cast<uint8_t>(i < static_cast<int>(text.size()) ? text[i] : ' '), attr});
    };

    int key = 0;
    s.cursor_on();
    for (;;) {
        // Keep the cursor inside the window; at the very end it stands just after it.
        if (pos < offset) offset = pos;
        if (pos - offset >= width) offset = pos - width + 1;
        offset = std::clamp(offset, 0, std::max(0, len - width));
        paint(buf, offset, s.enhanced());
        s.set_cursor(std::min(col + pos - offset, kCols - 1), row);
        key = read_key();

        if (key == K_ENTER || key == K_ESC) break;
        if (key == K_F1 && field_help() && !in_help) {
            const uint8_t st = s.standard(), en = s.enhanced();
            in_help = true;
            field_help()();
            in_help = false;
            s.set_standard(st);
            s.set_enhanced(en);
            s.cursor_on();
            continue;
        }
        if (key >= 32 && key <= 255 && key != 127) {
            if (pos >= len) { s.bell(); continue; }
            char c = accept(pic, static_cast<size_t>(pos), static_cast<char>(key));
            if (!c) { s.bell(); continue; }
            if (insert) {
                // Inserting into a full field would push a character off its end.
                if (buf.back() != ' ') { s.bell(); continue; }
                buf.insert(static_cast<size_t>(pos), 1, c);
                buf.pop_back();
            } else {
                buf[static_cast<size_t>(pos)] = c;
            }
            ++pos;
            continue;
        }
        switch (key) {
        case K_LEFT: if (pos > 0) --pos; continue;
        case K_RIGHT: if (pos < len) ++pos; continue;
        case K_HOME: pos = 0; continue;
        case K_END: pos = text_end(); continue;
        case K_CTRL_LEFT:
            while (pos > 0 && buf[static_cast<size_t>(pos - 1)] == ' ') --pos;
            while (pos > 0 && buf[static_cast<size_t>(pos - 1)] != ' ') --pos;
            continue;
        case K_CTRL_RIGHT:
            while (pos < len && buf[static_cast<size_t>(pos)] != ' ') ++pos;
            while (pos < len && buf[static_cast<size_t>(pos)] == ' ') ++pos;
            continue;
        case K_BS:
            if (pos > 0) {
                buf.erase(static_cast<size_t>(--pos), 1);
                buf.push_back(' ');
            }
            continue;
        case K_DEL:
            if (pos < len) {
                buf.erase(static_cast<size_t>(pos), 1);
                buf.push_back(' ');
            }
            continue;
        case K_INS: insert = !insert; continue;
        case K_CTRL_Y:
            buf.assign(static_cast<size_t>(len), ' ');
            pos = 0;
            continue;
        default: break;
        }
        if (key & 0x8000) break;  // arrows up and down, pages, function keys: the caller's
        // Other control characters mean nothing in a field.
    }

    if (key == K_ESC) buf = original;
    paint(buf, 0, s.standard());
    s.set_cursor(std::min(col + width, kCols - 1), row);
    if (!was_visible) s.cursor_off();
    value = buf;
    value.resize(static_cast<size_t>(std::max(0, max_len)), ' ');
    set_last_key(key);
    return key;
}

}  // namespace

int read_field(std::string& value, int max_len, std::string_view picture) {
    return edit(value, max_len, picture, 0);
}

int read_hidden_field(std::string& value, int max_len, char placeholder, std::string_view picture) {
    return edit(value, max_len, picture, placeholder ? placeholder : '*');
}

void set_field_help(std::function<void()> help) { field_help() = std::move(help); }

}  // namespace rt
