/*
 * Shows a table's records as a full-screen form, lets the user edit them, and lists them as lines
 * of text. The form is redrawn after each key from the table's current record and a small Form
 * holding the highlighted field and the scroll position. Values pass through a pair of
 * conversions: shown_value turns the stored form into the displayed one, and the store_ functions
 * check typed text and turn it back before put_at. Memos have their own editor, which works on a
 * list of lines and writes the memo back only when saved.
 */
#include "runtime/recedit/recedit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <sstream>

#include "runtime/dbf/dbf.h"
#include "runtime/fields/fields.h"
#include "runtime/keys/keys.h"
#include "runtime/screen/screen.h"

namespace rt {
namespace {

constexpr int kFirstRow = 2;
constexpr int kLastRow = 22;
// Rows 2 to 22 give 21 fields on the form at once; row 0 holds the title and row 24 the key help.
constexpr int kFormRows = kLastRow - kFirstRow + 1;
constexpr int kNameCol = 1;
constexpr int kValueCol = 13;
constexpr int kValueWidth = kCols - kValueCol - 1;
constexpr uint8_t kBar = 0x70;

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Strips tabs as well as blanks, unlike rtrim, which takes only blanks.
std::string ltrim(std::string s) {
    size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

// Also cuts: a string longer than w loses its end.
std::string pad(std::string s, size_t w) {
    s.resize(w, ' ');
    return s;
}

// ---- values as the form shows them and as the table stores them ------------------------

std::string show_date(const std::string& raw) {
    // "19991231" is shown as "12/31/1999". Anything that is not 8 characters long after trimming,
    // a blank date included, is shown as it is.
    std::string d = rtrim(raw);
    if (d.size() != 8) return d;
    return d.substr(4, 2) + "/" + d.substr(6, 2) + "/" + d.substr(0, 4);
}

bool digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "MM/DD/YYYY" or "MM/DD/YY" (19xx) to "YYYYMMDD"; blank stays blank. False for no date.
bool store_date(const std::string& text, std::string& out) {
    std::string t = rtrim(ltrim(text));
    // "/  /" is what trimming leaves of a date template with no digits typed into it.
    if (t.empty() || t == "/  /") {
        out.clear();
        return true;
    }
    // When there is no first slash, b takes npos from a, so the one test below covers a missing
    // first or second slash.
    size_t a = t.find('/'), b = a == std::string::npos ? a : t.find('/', a + 1);
    if (b == std::string::npos) return false;
    std::string ms = t.substr(0, a), ds = t.substr(a + 1, b - a - 1), ys = t.substr(b + 1);
    // Limits the parts to plain digits and few of them, so atoi cannot overflow and a sign or
    // blank inside a part is refused.
    if (!digits(ms) || !digits(ds) || !digits(ys) || ms.size() > 2 || ds.size() > 2 ||
        (ys.size() != 2 && ys.size() != 4))
        return false;
    int m = std::atoi(ms.c_str()), d = std::atoi(ds.c_str()), y = std::atoi(ys.c_str());
    if (ys.size() == 2) y += 1900;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month is tested before it indexes days. The leap flag adds one day in February:
    // "2/29/00" means 1900, which is no leap year, so it is refused, while "2/29/2000" passes.
    if (m < 1 || m > 12 || d < 1 || d > days[m - 1] + (m == 2 && leap)) return false;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    out = buf;
    return true;
}

// A sign, digits and one point; right-aligned to the width with the field's decimals.
bool store_number(const std::string& text, int width, int decimals, std::string& out) {
    std::string t = rtrim(ltrim(text));
    if (t.empty()) {
        out.clear();
        return true;
    }
    // Steps over one leading sign; a sign further on fails in the loop.
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    bool point = false, digit = false;
    for (; i < t.size(); ++i) {
        if (t[i] == '.' && !point) point = true;
        else if (t[i] >= '0' && t[i] <= '9') digit = true;
        else return false;
    }
    // Refuses a text of only a sign or a point, such as "-" or ".", which strtod would turn into
    // 0.
    if (!digit) return false;
    double value = std::strtod(t.c_str(), nullptr);
    // Sized from the text itself, so a wide field is never cut short into a wrong number.
    std::ostringstream formatted;
    // With width 6 and 2 decimals, "3.5" becomes "  3.50". setw pads but does not cut, so "1234.5"
    // grows to the 7 characters of "1234.50" and is refused by the test below.
    formatted << std::fixed << std::setprecision(decimals) << std::setw(width) << value;
    if (formatted.str().size() > static_cast<size_t>(width)) return false;
    out = formatted.str();
    return true;
}

// Y and N are stored as T and F. A blank gives an empty string and "?" is kept, so both remain
// apart from false.
bool store_logical(const std::string& text, std::string& out) {
    std::string t = rtrim(ltrim(text));
    if (t.empty() || t == "?") out = t.empty() ? "" : "?";
    else if (t == "T" || t == "t" || t == "Y" || t == "y") out = "T";
    else if (t == "F" || t == "f" || t == "N" || t == "n") out = "F";
    else return false;
    return true;
}

int field_count(const dbf::Table& t) { return static_cast<int>(t.fields().size()); }

// The text for field f of the current record. A memo gives just its first line, and a number loses
// the blanks that right-align it in the table.
std::string shown_value(dbf::Table& t, int f) {
    const dbf::FieldDef& fd = t.fields()[f];
    switch (fd.type) {
    case 'D': return show_date(t.get_at(f));
    case 'M': {
        std::vector<std::string> lines = memo_lines(t.get_at(f));
        return lines.empty() ? std::string() : lines.front();
    }
    case 'N': return ltrim(t.get_at(f));
    default: return rtrim(t.get_at(f));
    }
}

// ---- the form --------------------------------------------------------------------------

struct Form {
    dbf::Table& t;
    int field = 0;  // the highlighted field
    int top = 0;    // the first field on the form
};

std::string base_name(const std::string& path) {
    size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void draw_title(Form& f) {
    Screen& s = screen();
    uint8_t keep = s.standard();
    s.set_standard(kBar);
    s.set_cursor(0, 0);
    // An empty table has no record to show, only the field names.
    std::string right = f.t.record_count() == 0
                            ? std::string("No records")
                            : "Record " + std::to_string(f.t.recno()) + " of " +
                                  std::to_string(f.t.record_count());
    if (f.t.deleted()) right = "<Deleted>  " + right;
    std::string left = " " + base_name(f.t.name());
    // The left part is padded or cut to the space that the right part and one closing blank leave,
    // so a long file name is shortened and the record number stays whole.
    std::string line = pad(left, kCols - right.size() - 1) + right + " ";
    s.write_width(line, kCols);
    s.set_cursor(0, 24);
    s.write_width(" \x18\x19 field  Enter edit  PgUp/PgDn record  "
                  "Ctrl-PgUp/PgDn first/last  Esc leaves",
                  kCols);
    s.set_standard(keep);
}

void draw_field(Form& f, int i, bool bar) {
    Screen& s = screen();
    int row = kFirstRow + i - f.top;
    // A field scrolled off the form has no row and is skipped.
    if (row < kFirstRow || row > kLastRow) return;
    const dbf::FieldDef& fd = f.t.fields()[i];
    s.set_cursor(kNameCol, row);
    s.write_width(fd.name, kValueCol - kNameCol - 1);
    uint8_t keep = s.standard();
    if (bar) s.set_standard(s.enhanced());
    s.set_cursor(kValueCol, row);
    // The value's width follows the field length but is at least 1 and at most the value column. A
    // date takes 10 because the slashes make it longer than the 8 characters stored.
    int width = fd.type == 'M' ? kValueWidth : std::min<int>(std::max<int>(fd.length, 1), kValueWidth);
    if (fd.type == 'D') width = 10;
    s.write_width(shown_value(f.t, i), width);
    s.set_standard(keep);
}

void draw_form(Form& f) {
    Screen& s = screen();
    s.clear_screen();
    draw_title(f);
    for (int i = f.top; i < field_count(f.t) && i < f.top + kFormRows; ++i)
        draw_field(f, i, i == f.field);
}

// Moves the form by as little as needed. With 21 rows and top 0, going to field 21 sets top to 1,
// which puts that field on the last row.
void scroll_to(Form& f) {
    if (f.field < f.top) f.top = f.field;
    if (f.field >= f.top + kFormRows) f.top = f.field - kFormRows + 1;
}

void memo_edit(Form& f);

// Repeats the input until the value is accepted or Esc is pressed. Esc leaves the table untouched,
// and a memo is handed on to memo_edit.
void edit_field(Form& f) {
    const dbf::FieldDef& fd = f.t.fields()[f.field];
    if (fd.type == 'M') {
        memo_edit(f);
        return;
    }
    Screen& s = screen();
    std::string value = shown_value(f.t, f.field);
    int max_len = fd.type == 'D' ? 10 : fd.length;
    std::string picture;
    if (fd.type == 'L') picture = "!";
    else if (max_len > kValueWidth) picture = "@S" + std::to_string(kValueWidth);
    for (;;) {
        s.set_cursor(kValueCol, kFirstRow + f.field - f.top);
        std::string edited = value;
        s.cursor_on();
        int key = read_field(edited, max_len, picture);
        s.cursor_off();
        if (key == K_ESC) return;
        std::string stored;
        bool ok = true;
        switch (fd.type) {
        case 'N': ok = store_number(edited, fd.length, fd.decimals, stored); break;
        case 'D': ok = store_date(edited, stored); break;
        case 'L': ok = store_logical(edited, stored); break;
        default: stored = rtrim(edited); break;
        }
        if (ok) {
            // A refusal by the table is treated like text that does not convert: it falls through
            // to the bell and another try.
            if (f.t.put_at(f.field, stored)) return;
        }
        s.bell();
        // Offers the rejected text again, so the user corrects it rather than starting from the
        // stored value.
        value = edited;
    }
}

// ---- the memo as plain lines ------------------------------------------------------------

void memo_edit(Form& f) {
    // Works on a copy of the memo's lines, so Esc can drop every change. The form's screen is
    // pushed here and popped at the end, which both ways out of the loop reach.
    Screen& s = screen();
    s.push_screen();
    std::vector<std::string> lines = memo_lines(f.t.get_at(f.field));
    // Keeps at least one line in the list at all times, so that lines[cur] is valid even for an
    // empty memo.
    if (lines.empty()) lines.push_back("");
    int cur = 0, top = 0;
    bool changed = false;
    const int rows = kLastRow - kFirstRow + 1;
    for (;;) {
        if (cur < top) top = cur;
        if (cur >= top + rows) top = cur - rows + 1;
        s.clear_screen();
        uint8_t keep = s.standard();
        s.set_standard(kBar);
        s.set_cursor(0, 0);
        s.write_width(" " + f.t.fields()[f.field].name + " (memo)  line " + std::to_string(cur + 1) +
                          " of " + std::to_string(lines.size()),
                      kCols);
        s.set_cursor(0, 24);
        s.write_width(" Enter edit line   Ins new line   Ctrl-Y delete line   "
                      "Ctrl-W save   Esc abandon",
                      kCols);
        s.set_standard(keep);
        for (int i = 0; i < rows && top + i < static_cast<int>(lines.size()); ++i) {
            if (top + i == cur) s.set_standard(s.enhanced());
            s.set_cursor(0, kFirstRow + i);
            s.write_width(lines[top + i], kCols);
            s.set_standard(keep);
        }
        int key = read_key();
        int last = static_cast<int>(lines.size()) - 1;
        if (key == K_ESC) break;
        if (key == K_CTRL_W || key == K_F10) {
            // An untouched memo is not written, because memo_text would still turn its soft
            // returns into CR LF and drop empty lines at its end.
            if (changed) f.t.put_at(f.field, memo_text(lines));
            break;
        }
        switch (key) {
        case K_UP: cur = std::max(0, cur - 1); break;
        case K_DOWN: cur = std::min(last, cur + 1); break;
        case K_PGUP: cur = std::max(0, cur - rows); break;
        case K_PGDN: cur = std::min(last, cur + rows); break;
        case K_HOME: cur = 0; break;
        case K_END: cur = last; break;
        case K_INS:
            // The new line goes below the current one and is opened for input at once by falling
            // into the Enter case. Esc there cancels the typing but leaves the empty line in
            // place.
            lines.insert(lines.begin() + cur + 1, "");
            ++cur;
            changed = true;
            [[fallthrough]];
        case K_ENTER: {
            // Repeats the scrolling from the top of the loop, since Ins may just have moved cur
            // below the last visible row and the input row is computed from top.
            if (cur < top) top = cur;
            if (cur >= top + rows) top = cur - rows + 1;
            std::string v = lines[cur];
            s.set_cursor(0, kFirstRow + cur - top);
            s.cursor_on();
            int k = read_field(v, 255, "@S" + std::to_string(kCols - 1));
            s.cursor_off();
            if (k != K_ESC && rtrim(v) != lines[cur]) {
                lines[cur] = rtrim(v);
                changed = true;
            }
            break;
        }
        case K_CTRL_Y:
            // The only line left is emptied, not removed, so the list never becomes empty.
            if (lines.size() > 1) lines.erase(lines.begin() + cur);
            else lines[0].clear();
            // After the last line is deleted, cur would point past the end.
            cur = std::min(cur, static_cast<int>(lines.size()) - 1);
            changed = true;
            break;
        default: break;
        }
    }
    s.pop();
}

}  // namespace

std::vector<std::string> memo_lines(const std::string& memo) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < memo.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(memo[i]);
        // The soft return counts only when LF follows it, and the index test keeps that look ahead
        // inside the string.
        bool soft = c == 0x8D && i + 1 < memo.size() && memo[i + 1] == '\n';
        if (c == '\r' || c == '\n' || soft) {
            // CR LF, and the soft return 0x8D LF, are one line end; a lone 0x8D is the
            // letter it stands for in the code page and stays in the text.
            if ((c == '\r' || soft) && i + 1 < memo.size() && memo[i + 1] == '\n') ++i;
            out.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(c);
        }
    }
    // Adds text after the last line end. A memo that ends in CR LF gets no extra empty line: "a"
    // CR LF gives one line, "a" CR LF "b" gives two.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

std::string memo_text(const std::vector<std::string>& lines) {
    // Drops the empty lines at the end, while those in the middle stay. A memo with nothing but
    // empty lines becomes an empty string.
    std::vector<std::string> keep = lines;
    while (!keep.empty() && keep.back().empty()) keep.pop_back();
    std::string out;
    for (const std::string& l : keep) out += l + "\r\n";
    return out;
}

void edit_records(dbf::Table& t) {
    Screen& s = screen();
    if (field_count(t) == 0) return;
    // Remembers whether the cursor was on, to give it back in that state; the form itself is drawn
    // without one.
    bool cursor = s.cursor_visible();
    s.cursor_off();
    Form f{t};
    // A table standing past its end has no current record to show, so the form starts at the first
    // one.
    if (t.eof() && t.record_count() > 0) t.go_top();
    for (;;) {
        scroll_to(f);
        draw_form(f);
        int key = read_key();
        int last = field_count(t) - 1;
        if (key == K_ESC) break;
        switch (key) {
        case K_UP: f.field = std::max(0, f.field - 1); break;
        case K_DOWN: f.field = std::min(last, f.field + 1); break;
        case K_HOME: f.field = 0; break;
        case K_END: f.field = last; break;
        case K_PGDN:
            t.skip(1);
            // Skipping past the last record ends at eof, which the form cannot show; going back to
            // the bottom makes PgDn stay on the last record. PgUp does the same at the other end.
            if (t.eof()) t.go_bottom();
            break;
        case K_PGUP:
            t.skip(-1);
            if (t.bof()) t.go_top();
            break;
        case K_CTRL_PGUP: t.go_top(); break;
        case K_CTRL_PGDN: t.go_bottom(); break;
        case K_ENTER:
            // Without a current record there is nothing to edit, and Enter is ignored.
            if (t.record_count() > 0 && !t.eof()) edit_field(f);
            break;
        default: break;
        }
    }
    if (cursor) s.cursor_on();
}

std::string record_line(dbf::Table& t) {
    char num[16];
    // Record 12 gives five blanks and "12", then "*" if it is deleted or a blank if not, so the
    // numbers line up down to 7 digits.
    std::snprintf(num, sizeof num, "%7ld", static_cast<long>(t.recno()));
    std::string line = num;
    line += t.deleted() ? "*" : " ";
    for (int f = 0; f < field_count(t); ++f) {
        const dbf::FieldDef& fd = t.fields()[f];
        // Trimmed values keep the short ones readable beside a wide path field.
        std::string v = fd.type == 'M' ? std::string("Memo") : shown_value(t, f);
        line += " " + v;
    }
    return rtrim(line);
}

void list_records_plain(dbf::Table& t, const std::function<void(const std::string&)>& emit) {
    // Starts at the current record and leaves the table at eof; a caller who wants the whole table
    // has to go to the top first.
    for (; !t.eof(); t.skip(1)) emit(record_line(t));
}

void list_records(dbf::Table& t) {
    Screen& s = screen();
    int shown = 0;
    // Like the plain listing, this begins at the current record and ends at eof.
    for (; !t.eof(); t.skip(1)) {
        s.newline();
        s.write_width(record_line(t), kCols - 1);
        // Pauses after kRows - 1 records, so the prompt fits on the screen along with them, then
        // counts anew.
        if (++shown == kRows - 1) {
            s.newline();
            press_any_key();
            shown = 0;
        }
    }
}

}  // namespace rt
