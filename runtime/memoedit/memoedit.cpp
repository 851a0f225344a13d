/*
 * Shows or edits a memo as a list of lines inside a rectangle of the screen. memo_split turns the
 * stored text into lines, the Editor changes them in place, and memo_join makes the stored form
 * again on saving. Editor::run is the loop: draw, read one key, carry out its command, until
 * Ctrl-W or Esc. Commands move the cursor or alter the lines, and show then scrolls the view to
 * the cursor and redraws the text. They rely on there being at least one line and on the cursor
 * lying within its line or just after its end.
 */
#include "runtime/memoedit/memoedit.h"

#include <algorithm>
#include <optional>

#include "runtime/fields/fields.h"
#include "runtime/keys/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/textfile/textfile.h"

namespace rt {

namespace {

constexpr size_t kMaxLine = 255;
constexpr int kTabStop = 4;
constexpr int kPromptRow = 24;

bool blank(char c) { return c == ' ' || c == '\t'; }

// Only A to Z are folded; accented CP437 letters must match exactly in a search.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The visible part of a rectangle; empty when it lies off the screen.
struct Rect {
    int top, left, bottom, right;
    bool empty() const { return top > bottom || left > right; }
    int rows() const { return empty() ? 0 : bottom - top + 1; }
    int cols() const { return empty() ? 0 : right - left + 1; }
};

// Text starts at the corner left after clipping: with top -2 and bottom 3 the first line appears
// on row 0 and four rows are used.
Rect clip(int top, int left, int bottom, int right) {
    return {std::max(top, 0), std::max(left, 0), std::min(bottom, kRows - 1),
            std::min(right, kCols - 1)};
}

void draw_line(const Rect& r, int row, const std::string& line, size_t from) {
    std::string part = from < line.size() ? line.substr(from, r.cols()) : std::string();
    screen().write_at(r.left, row, "");
    screen().write_width(part, r.cols());
}

class Editor {
public:
    Editor(const std::string& memo, Rect r) : lines_(memo_split(memo)), r_(r) {
        // An empty memo still gets one line, because cur() needs a line to refer to.
        if (lines_.empty()) lines_.emplace_back();
    }

    MemoResult run(const std::string& original);

private:
    std::vector<std::string> lines_;
    Rect r_;
    int line_ = 0, col_ = 0;     // cursor in the text
    int top_ = 0, left_ = 0;     // first line and column shown
    bool insert_ = true;
    bool changed_ = false;
    std::string find_;
    std::optional<Region> status_;  // row 24 under a message shown until the next key

    // Inserting into or erasing from lines_ can invalidate this reference; fetch it anew after
    // such a change.
    std::string& cur() { return lines_[line_]; }
    // At least 1 even for an empty rectangle, so that page moves and scrolling still advance.
    int page() const { return std::max(r_.rows(), 1); }

    void show();
    void clamp_col() { col_ = std::min<int>(col_, static_cast<int>(cur().size())); }
    void message(const std::string& text);
    std::optional<std::string> prompt(const std::string& label, int width);
    bool confirm(const std::string& question);

    void type(char c);
    void enter();
    void backspace();
    void del();
    void tab();
    void word_right();
    void word_left();
    void delete_word();
    void delete_line();
    void split_here();
    void find(bool again);
    void read_in();
    void write_out();
    void ctrl_k();
    int read_key_clearing_status();
};

void Editor::show() {
    // Keep the cursor in sight, sideways too.
    if (line_ < top_) top_ = line_;
    // Scrolls just far enough to put the cursor on the last row: with 10 rows, top_ 0 and line_
    // 10, top_ becomes 1. The columns below work the same way.
    if (line_ >= top_ + page()) top_ = line_ - page() + 1;
    int width = std::max(r_.cols(), 1);
    if (col_ < left_) left_ = col_;
    if (col_ >= left_ + width) left_ = col_ - width + 1;
    Screen& s = screen();
    if (!r_.empty()) {
        for (int i = 0; i < r_.rows(); ++i) {
            size_t n = static_cast<size_t>(top_ + i);
            draw_line(r_, r_.top + i, n < lines_.size() ? lines_[n] : std::string(), left_);
        }
        s.set_cursor(r_.left + col_ - left_, r_.top + line_ - top_);
    }
    s.cursor_on();
}

void Editor::message(const std::string& text) {
    Screen& s = screen();
    // The row is saved only for the first message; saving again would keep the old message as the
    // content to restore.
    if (!status_) status_ = s.save_region(kPromptRow, 0, kPromptRow, kCols - 1);
    s.write_at(0, kPromptRow, "");
    s.write_width(" " + text, kCols);
}

// Returns nothing after Esc and an empty string when the field was left blank; the callers take
// both as a cancelled command.
std::optional<std::string> Editor::prompt(const std::string& label, int width) {
    Screen& s = screen();
    Region under = s.save_region(kPromptRow, 0, kPromptRow, kCols - 1);
    s.write_at(0, kPromptRow, "");
    s.write_width(" " + label, kCols);
    s.set_cursor(static_cast<int>(label.size()) + 1, kPromptRow);
    s.cursor_on();
    std::string value;
    int key = read_field(value, static_cast<int>(kMaxLine), "@S" + std::to_string(width));
    s.restore_region(under);
    if (key == K_ESC) return std::nullopt;
    // read_field pads the value to 255 characters, so the trailing blanks come off here; a file
    // name or search text cannot end in a blank.
    size_t end = value.find_last_not_of(' ');
    value = end == std::string::npos ? std::string() : value.substr(0, end + 1);
    return value;
}

bool Editor::confirm(const std::string& question) {
    Screen& s = screen();
    Region under = s.save_region(kPromptRow, 0, kPromptRow, kCols - 1);
    s.write_at(0, kPromptRow, "");
    s.write_width(" " + question, kCols);
    s.set_cursor(static_cast<int>(question.size()) + 1, kPromptRow);
    s.cursor_on();
    int key = read_key();
    s.restore_region(under);
    return key == 'y' || key == 'Y';
}

// Overwriting leaves the length alone, so only inserting or adding at the line's end has to pass
// the limit check.
void Editor::type(char c) {
    std::string& l = cur();
    if (insert_ || col_ >= static_cast<int>(l.size())) {
        if (l.size() >= kMaxLine) {
            screen().bell();
            return;
        }
        l.insert(l.begin() + col_, c);
    } else {
        l[col_] = c;
    }
    ++col_;
    changed_ = true;
}

// Leaves the cursor in place, which is all Ctrl-N needs; enter adds the move to the new line.
void Editor::split_here() {
    std::string rest = cur().substr(col_);
    cur().erase(col_);
    lines_.insert(lines_.begin() + line_ + 1, rest);
    changed_ = true;
}

void Editor::enter() {
    split_here();
    ++line_;
    col_ = 0;
}

void Editor::backspace() {
    if (col_ > 0) {
        cur().erase(--col_, 1);
        changed_ = true;
    } else if (line_ > 0) {
        std::string& prev = lines_[line_ - 1];
        // A join that would pass the limit is refused whole: lines of 200 and 60 characters stay
        // two lines.
        if (prev.size() + cur().size() > kMaxLine) {
            screen().bell();
            return;
        }
        // Taken before the append, so that the cursor lands on the seam between the two texts.
        col_ = static_cast<int>(prev.size());
        prev += cur();
        lines_.erase(lines_.begin() + line_);
        --line_;
        changed_ = true;
    }
}

void Editor::del() {
    if (col_ < static_cast<int>(cur().size())) {
        cur().erase(col_, 1);
        changed_ = true;
    } else if (line_ + 1 < static_cast<int>(lines_.size())) {
        if (cur().size() + lines_[line_ + 1].size() > kMaxLine) {
            screen().bell();
            return;
        }
        cur() += lines_[line_ + 1];
        lines_.erase(lines_.begin() + line_ + 1);
        changed_ = true;
    }
}

void Editor::tab() {
    // From column 5 this is 3 blanks, to column 8; from column 8 it is 4. They go through type, so
    // in overwrite mode they replace characters.
    int n = kTabStop - col_ % kTabStop;
    for (int i = 0; i < n; ++i) type(' ');
}

// Skips the rest of the word and the blanks after it: in "one two" column 1 leads to 4. The cursor
// may stop at the line's end; the next call then goes on to the following line.
void Editor::word_right() {
    const std::string& l = cur();
    int n = static_cast<int>(l.size());
    if (col_ >= n) {
        if (line_ + 1 >= static_cast<int>(lines_.size())) return;
        ++line_;
        col_ = 0;
        // Onto the first word of the next line.
        while (col_ < static_cast<int>(cur().size()) && blank(cur()[col_])) ++col_;
        return;
    }
    while (col_ < n && !blank(l[col_])) ++col_;
    while (col_ < n && blank(l[col_])) ++col_;
}

// Goes back over blanks, then over the word before them: in "one two" column 4 leads to 0. From
// column 0 it only steps to the end of the previous line.
void Editor::word_left() {
    if (col_ == 0) {
        if (line_ == 0) return;
        --line_;
        col_ = static_cast<int>(cur().size());
        return;
    }
    const std::string& l = cur();
    while (col_ > 0 && blank(l[col_ - 1])) --col_;
    while (col_ > 0 && !blank(l[col_ - 1])) --col_;
}

// On a blank only the run of blanks goes; on a word the rest of it and the blanks after it go, so
// "one two" at column 1 becomes "otwo".
void Editor::delete_word() {
    std::string& l = cur();
    int n = static_cast<int>(l.size());
    if (col_ >= n) {
        del();  // at the end of a line the next line comes up
        return;
    }
    int end = col_;
    if (blank(l[end])) {
        while (end < n && blank(l[end])) ++end;
    } else {
        while (end < n && !blank(l[end])) ++end;
        while (end < n && blank(l[end])) ++end;
    }
    l.erase(col_, end - col_);
    changed_ = true;
}

void Editor::delete_line() {
    // The last remaining line is emptied, not removed, so that lines_ never runs empty.
    if (lines_.size() == 1) {
        lines_[0].clear();
    } else {
        lines_.erase(lines_.begin() + line_);
        if (line_ >= static_cast<int>(lines_.size())) line_ = static_cast<int>(lines_.size()) - 1;
    }
    col_ = 0;
    changed_ = true;
}

void Editor::find(bool again) {
    if (!again || find_.empty()) {
        auto text = prompt("Find: ", 40);
        if (!text || text->empty()) return;
        find_ = *text;
    }
    std::string needle;
    for (char c : find_) needle += lower(c);
    // From just after the cursor to the end of the text, ignoring case.
    for (size_t n = line_; n < lines_.size(); ++n) {
        std::string hay;
        for (char c : lines_[n]) hay += lower(c);
        // Starting one past the cursor lets a repeated search move on from the match it stands on.
        size_t from = n == static_cast<size_t>(line_) ? static_cast<size_t>(col_) + 1 : 0;
        if (from > hay.size()) continue;
        size_t at = hay.find(needle, from);
        if (at != std::string::npos) {
            line_ = static_cast<int>(n);
            col_ = static_cast<int>(at);
            return;
        }
    }
    // There is no wrap to the top of the text: the cursor stays where it was.
    screen().bell();
    message("\"" + find_ + "\" not found.");
}

void Editor::read_in() {
    auto name = prompt("Read in file: ", 40);
    if (!name || name->empty()) return;
    auto text = read_text_lines(*name);
    if (!text) {
        screen().bell();
        message("Unable to read " + *name + ".");
        return;
    }
    // Checked before the line is cut, so a file that is empty or cannot be read leaves the text
    // unchanged.
    if (text->empty()) return;
    // The file's lines go in at the cursor; the rest of the line follows the last of them.
    // Where a join would pass the line limit the text goes on its own line instead, so that
    // nothing of the file or of the line is cut off.
    std::string rest = cur().substr(col_);
    cur().erase(col_);
    const std::vector<std::string>& in = *text;
    size_t i = 0;
    // When the first line does not fit, i stays 0 and the loop below puts it on a line of its own.
    // With the cursor after "ab" in "abcd", a file of X and Y gives "abX" and "Ycd".
    if (cur().size() + in.front().size() <= kMaxLine) cur() += in[i++];
    int at = line_;
    for (; i < in.size(); ++i) lines_.insert(lines_.begin() + ++at, in[i].substr(0, kMaxLine));
    line_ = at;
    // Set before the rest is joined on, so the cursor ends between the file's text and the rest of
    // the line.
    col_ = static_cast<int>(lines_[at].size());
    if (lines_[at].size() + rest.size() <= kMaxLine) lines_[at] += rest;
    else lines_.insert(lines_.begin() + at + 1, rest);
    changed_ = true;
}

void Editor::write_out() {
    auto name = prompt("Write out to file: ", 40);
    if (!name || name->empty()) return;
    // A copy, since trailing empty lines are dropped from the file but stay in the editor.
    std::vector<std::string> out = lines_;
    while (!out.empty() && out.back().empty()) out.pop_back();
    if (!write_text_lines(*name, out)) {
        screen().bell();
        message("Unable to write " + *name + ".");
    }
}

// A message on the status row stays until the next key.
int Editor::read_key_clearing_status() {
    int k = read_key();
    // Restored before the key is acted on, so that a prompt which follows saves the row's own
    // content and not the message.
    if (status_) {
        screen().restore_region(*status_);
        status_.reset();
    }
    return k;
}

void Editor::ctrl_k() {
    message("^K  F find  L again  R read  W write");
    show();
    int k = read_key_clearing_status();
    switch (k) {
        case 'f': case 'F': case K_CTRL_F: find(false); break;
        case 'l': case 'L': case K_CTRL_L: find(true); break;
        case 'r': case 'R': case K_CTRL_R: read_in(); break;
        case 'w': case 'W': case K_CTRL_W: write_out(); break;
        default: break;
    }
}

MemoResult Editor::run(const std::string& original) {
    MemoResult res;
    for (;;) {
        show();
        int k = read_key_clearing_status();
        switch (k) {
            case K_CTRL_W:
                res.saved = true;
                res.text = memo_join(lines_);
                res.line = line_;
                res.col = col_;
                set_last_key(K_CTRL_W);
                return res;
            case K_ESC:
                if (changed_ && !confirm("Abandon the changes? (Y/N) ")) break;
                // The text as it came in, not the lines joined again, so its line ends stay as
                // they were.
                res.text = original;
                res.line = line_;
                res.col = col_;
                // After the question the last key is the Y that answered it, so Esc is put back.
                set_last_key(K_ESC);
                return res;
            case K_LEFT:
                if (col_ > 0) --col_;
                else if (line_ > 0) col_ = static_cast<int>(lines_[--line_].size());
                break;
            case K_RIGHT:
                if (col_ < static_cast<int>(cur().size())) ++col_;
                else if (line_ + 1 < static_cast<int>(lines_.size())) { ++line_; col_ = 0; }
                break;
            case K_UP:
                if (line_ > 0) --line_;
                clamp_col();
                break;
            case K_DOWN:
                if (line_ + 1 < static_cast<int>(lines_.size())) ++line_;
                clamp_col();
                break;
            case K_PGUP:
                line_ = std::max(line_ - page(), 0);
                top_ = std::max(top_ - page(), 0);
                clamp_col();
                break;
            case K_PGDN: {
                int last = static_cast<int>(lines_.size()) - 1;
                line_ = std::min(line_ + page(), last);
                // Keeps the last page full: with 25 lines, 10 rows and top_ 10, the limit is 24 -
                // 10 + 1 = 15, not 20.
                top_ = std::min(top_ + page(), std::max(last - page() + 1, 0));
                clamp_col();
                break;
            }
            case K_HOME: col_ = 0; break;
            case K_END: col_ = static_cast<int>(cur().size()); break;
            case K_CTRL_PGUP: case K_CTRL_HOME: line_ = 0; col_ = 0; break;
            case K_CTRL_PGDN: case K_CTRL_END:
                line_ = static_cast<int>(lines_.size()) - 1;
                col_ = static_cast<int>(cur().size());
                break;
            case K_CTRL_RIGHT: word_right(); break;
            case K_CTRL_LEFT: word_left(); break;
            case K_CTRL_T: delete_word(); break;
            case K_CTRL_Y: delete_line(); break;
            case K_CTRL_N: split_here(); break;
            case K_CTRL_K: ctrl_k(); break;
            case K_INS: insert_ = !insert_; break;
            case K_TAB: tab(); break;
            case K_BS: backspace(); break;
            case K_DEL: del(); break;
            case K_ENTER: enter(); break;
            default:
                if (k >= 32 && k <= 255 && k != 127) type(static_cast<char>(k));
                break;
        }
    }
}

}  // namespace

std::vector<std::string> memo_split(const std::string& memo) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;  // characters since the last line end
    for (size_t i = 0; i < memo.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(memo[i]);
        // 0x8D ends a line only before LF; elsewhere it is an ordinary CP437 character and stays
        // in the text.
        bool soft = c == 0x8D && i + 1 < memo.size() && memo[i + 1] == '\n';
        if (c == '\r' || c == '\n' || soft) {
            // The LF of a pair is passed over, or it would end a second, empty line.
            if ((c == '\r' || soft) && i + 1 < memo.size() && memo[i + 1] == '\n') ++i;
            lines.push_back(line.substr(0, kMaxLine));
            line.clear();
            open = false;
            continue;
        }
        if (c == 0x1A) break;  // the memo's end mark, should a reader hand it over
        line += static_cast<char>(c);
        open = true;
    }
    // Only a line with characters in it is added here, so "a" with CR LF gives one line and an
    // empty memo none.
    if (open) lines.push_back(line.substr(0, kMaxLine));
    return lines;
}

std::string memo_join(const std::vector<std::string>& lines) {
    size_t n = lines.size();
    while (n > 0 && lines[n - 1].empty()) --n;
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += lines[i];
        out += "\r\n";
    }
    return out;
}

void memo_show(const std::string& memo, int top, int left, int bottom, int right) {
    Rect r = clip(top, left, bottom, right);
    if (r.empty()) return;
    std::vector<std::string> lines = memo_split(memo);
    for (int i = 0; i < r.rows(); ++i) {
        size_t n = static_cast<size_t>(i);
        draw_line(r, r.top + i, n < lines.size() ? lines[n] : std::string(), 0);
    }
}

// With a rectangle wholly off the screen the editor still runs and takes keys, but draws no text.
MemoResult memo_edit(const std::string& memo, int top, int left, int bottom, int right) {
    Editor e(memo, clip(top, left, bottom, right));
    return e.run(memo);
}

}  // namespace rt
