// The memo editor: a memo's text shown or edited inside a rectangle of the screen.
//
// Lines longer than the rectangle are not wrapped: the view scrolls sideways to keep the
// cursor in sight (a help text keeps its lines exactly as typed). The rectangle is clipped to
// the screen; the text is drawn in the current standard colour.
//
// Memo text is stored with CR LF line ends; reading also takes a lone CR, a lone LF and the
// soft return 0x8D 0x0A as line ends. Lines are CP437 text of at most 255 characters.
#pragma once
#include <string>
#include <vector>

namespace rt {

// Lines of a memo, and back (CR LF after every line; trailing empty lines are dropped).
std::vector<std::string> memo_split(const std::string& memo);
std::string memo_join(const std::vector<std::string>& lines);

// Display only: the text from its first line, as many lines as fit, each cut to the width.
// Returns at once without reading a key.
void memo_show(const std::string& memo, int top, int left, int bottom, int right);

struct MemoResult {
    bool saved = false;  // Ctrl-W; false after Esc
    std::string text;    // the new text when saved, else the text as given
    int line = 0, col = 0;  // where the cursor was at the end (0-based, in the text)
};

// Edit mode until Ctrl-W (saved) or Esc (abandoned; with changes made, the user is asked
// first). The last key is Ctrl-W or Esc on return. Commands:
//   arrows, Home, End, PgUp, PgDn; Ctrl-Right / Ctrl-Left a word; Ctrl-PgUp top left,
//   Ctrl-PgDn bottom right; Ctrl-K F find, Ctrl-K L search again; Ctrl-T delete word,
//   Ctrl-Y delete line, Ctrl-N insert a line break (the cursor stays); Ctrl-K R read a DOS
//   text file in at the cursor, Ctrl-K W write the text out to one; Ins insert/overwrite;
//   Tab blanks to the next multiple of 4; Backspace, Del, Enter.
// Prompts (file names, the search text, the abandon question) use screen row 24.
MemoResult memo_edit(const std::string& memo, int top, int left, int bottom, int right);

}  // namespace rt
