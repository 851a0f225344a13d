/*
 * Feeds byte strings as terminals send them to decode_keys and compares the key codes and the
 * number of bytes used up. Most tables go through check(), which wants the whole input consumed,
 * even where a sequence yields no key. Input that stops in the middle of a sequence is tested
 * separately, because there the decoder must leave bytes for the next read. The timed_out flag
 * decides that case: false means more bytes may follow, true means what is there has to be taken
 * as it stands.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/console/keydecode.h"
#include "runtime/keys/keys.h"

namespace {

using namespace rt;

// bytes is built from a plain literal, so a zero byte inside it would cut the case short.
struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> keys;
};

// Bytes that are dropped count as consumed too. With timed_out false a case must therefore end on
// a complete key or sequence, or the size comparison fails.
void check(const std::vector<Case>& cases, bool timed_out) {
    for (const Case& c : cases) {
        term::Decoded d = term::decode_keys(c.bytes, timed_out);
        EXPECT_EQ(d.keys, c.keys) << c.what;
        EXPECT_EQ(d.consumed, c.bytes.size()) << c.what;
    }
}

// CR LF counts as one Enter while CR CR counts as two. UTF-8 characters are mapped to CP437, so é
// (C3 A9) becomes 0x82. A character with no place there, such as the euro sign, disappears without
// a substitute.
TEST(KeyDecode, SingleBytes) {
    // Some literals are split in two because a hex escape takes in as many hex digits as follow:
    // "\xac" joined to "a" would be read as one number.
    check({
        {"letters", "aZ", {'a', 'Z'}},
        {"Enter CR", "\r", {K_ENTER}},
        {"Enter LF", "\n", {K_ENTER}},
        {"CR LF is one Enter", "\r\n", {K_ENTER}},
        {"two CRs are two", "\r\r", {K_ENTER, K_ENTER}},
        {"Backspace DEL", "\x7f", {K_BS}},
        {"Backspace BS", "\x08", {K_BS}},
        {"Tab", "\t", {K_TAB}},
        {"Ctrl letters", "\x01\x03\x1a", {K_CTRL_A, K_CTRL_C, K_CTRL_Z}},
        {"UTF-8 in CP437", "\xc3\xa9\xe2\x94\x80", {0x82, 0xC4}},  // é, ─
        {"UTF-8 outside CP437", "\xe2\x82\xac" "a", {'a'}},           // €
        {"stray continuation byte", "\x80" "b", {'b'}},
    }, false);
}

// The number after the semicolon is 1 plus the modifier bits: Shift 1, Alt 2, Ctrl 4. So 5 is Ctrl
// and 3 is Alt, while 7 is Ctrl with Alt, where Ctrl wins. Shift alone, 2, is ignored for arrows.
// An extra Esc before a complete arrow sequence acts as Alt.
TEST(KeyDecode, CursorAndEditingKeys) {
    check({
        {"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {K_UP, K_DOWN, K_RIGHT, K_LEFT}},
        {"SS3 arrows", "\x1bOA\x1bOD", {K_UP, K_LEFT}},
        {"Home/End CSI", "\x1b[H\x1b[F", {K_HOME, K_END}},
        {"Home/End SS3", "\x1bOH\x1bOF", {K_HOME, K_END}},
        {"Home/End VT220", "\x1b[1~\x1b[4~", {K_HOME, K_END}},
        {"Home/End rxvt", "\x1b[7~\x1b[8~", {K_HOME, K_END}},
        {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {K_INS, K_DEL, K_PGUP, K_PGDN}},
        {"Shift-Tab", "\x1b[Z", {K_SHIFT_TAB}},
        {"Ctrl arrows", "\x1b[1;5A\x1b[1;5B\x1b[1;5C\x1b[1;5D",
         {K_CTRL_UP, K_CTRL_DOWN, K_CTRL_RIGHT, K_CTRL_LEFT}},
        {"Alt arrows", "\x1b[1;3A\x1b[1;3D", {K_ALT_UP, K_ALT_LEFT}},
        {"Ctrl Home/End", "\x1b[1;5H\x1b[1;5F", {K_CTRL_HOME, K_CTRL_END}},
        {"Ctrl PgUp/PgDn", "\x1b[5;5~\x1b[6;5~", {K_CTRL_PGUP, K_CTRL_PGDN}},
        {"Alt Del", "\x1b[3;3~", {K_ALT_DEL}},
        {"Shift arrow is the arrow", "\x1b[1;2B", {K_DOWN}},
        {"Ctrl-Alt takes Ctrl", "\x1b[1;7A", {K_CTRL_UP}},
        {"Esc then arrow is Alt-arrow", "\x1b\x1b[A", {K_ALT_UP}},
    }, false);
}

// The VT220 numbers have gaps: F5 is 15 but F6 is 17, and F10 is 21 but F11 is 23, so they cannot
// be turned into keys by one subtraction. The key codes do run on from F1 to F10, which is why Alt
// F10 is K_ALT_F1 + 9.
TEST(KeyDecode, FunctionKeys) {
    check({
        {"SS3 F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {K_F1, K_F2, K_F3, K_F4}},
        {"VT220 F1-F5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {K_F1, K_F2, K_F3, K_F4, K_F5}},
        {"F6-F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {K_F6, K_F7, K_F8, K_F9, K_F10}},
        {"F11 F12", "\x1b[23~\x1b[24~", {K_F11, K_F12}},
        {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
         {K_F1, K_F2, K_F3, K_F4, K_F5}},
        {"Shift F1 xterm", "\x1b[1;2P", {K_SHIFT_F1}},
        {"Ctrl F3 xterm", "\x1b[1;5R", {K_CTRL_F1 + 2}},
        {"Alt F10", "\x1b[21;3~", {K_ALT_F1 + 9}},
        {"Shift F5", "\x1b[15;2~", {K_SHIFT_F1 + 4}},
        {"Ctrl F12", "\x1b[24;5~", {0x808A}},
        {"old xterm SS3 modifier", "\x1bO5P", {K_CTRL_F1}},
    }, false);
}

// Esc before a letter or digit is Alt with that key, in either case of letter, and Alt-0 comes
// after Alt-9. A full stop has no Alt code, so Esc and the character arrive as two keys. Unknown
// sequences are swallowed up to their final byte, leaving the x after "99~". The twenty-digit
// parameter is too large for a 64-bit integer and must still give a plain Up.
TEST(KeyDecode, AltKeysAndUnknownSequences) {
    check({
        {"Alt-D Alt-H", "\x1b" "d\x1bH", {K_ALT_D, K_ALT_H}},
        {"Alt digits", "\x1b" "1\x1b" "0", {K_ALT_1, K_ALT_1 + 9}},
        {"Alt-Backspace", "\x1b\x7f", {0x800E}},
        {"Esc then punctuation", "\x1b.", {K_ESC, '.'}},
        {"unknown CSI dropped", "\x1b[99~x", {'x'}},
        {"focus report dropped", "\x1b[I", {}},
        {"private CSI dropped", "\x1b[?1;2c" "q", {'q'}},
        {"huge parameter", "\x1b[99999999999999999999A", {K_UP}},
    }, false);
}

TEST(KeyDecode, UnfinishedInputWaitsUntilTheTimeout) {
    // consumed is listed here because it is smaller than the input: it is the offset where the
    // unfinished part begins. For "a\xe2\x94" that is 1, after the complete letter.
    struct Partial { const char* what; std::string bytes; size_t consumed; std::vector<int> keys; };
    const Partial waiting[] = {
        {"lone Esc", "\x1b", 0, {}},
        {"CSI without final", "\x1b[1;5", 0, {}},
        {"SS3 prefix", "\x1bO", 0, {}},
        {"Linux prefix", "\x1b[[", 0, {}},
        {"half a UTF-8 char", "a\xe2\x94", 1, {'a'}},
        {"key then Esc", "x\x1b", 1, {'x'}},
    };
    for (const Partial& p : waiting) {
        term::Decoded d = term::decode_keys(p.bytes, false);
        EXPECT_EQ(d.consumed, p.consumed) << p.what;
        EXPECT_EQ(d.keys, p.keys) << p.what;
    }
    // After the timeout the same bytes are what a person typed.
    check({
        {"lone Esc", "\x1b", {K_ESC}},
        {"Esc Esc", "\x1b\x1b", {K_ESC, K_ESC}},
        {"Alt-O", "\x1bO", {K_ALT_O}},
        {"Esc and [", "\x1b[", {K_ESC, '['}},
        {"half a UTF-8 char dropped", "\xe2\x94", {}},
    }, true);
}

// Cuts the seven-byte sequence for Ctrl F5 at each inner position, 1 to 6. No early part may
// produce a key, not even the lone Esc at cut 1.
TEST(KeyDecode, SequenceSplitAcrossReadsDecodesOnceComplete) {
    std::string all = "\x1b[15;5~";
    for (size_t cut = 1; cut < all.size(); ++cut) {
        term::Decoded first = term::decode_keys(all.substr(0, cut), false);
        EXPECT_TRUE(first.keys.empty()) << cut;
        // A caller has to keep the bytes that were not consumed and put them in front of the next
        // read, as is done here.
        std::string rest = all.substr(first.consumed);
        term::Decoded second = term::decode_keys(rest, false);
        EXPECT_EQ(second.keys, std::vector<int>{K_CTRL_F1 + 4}) << cut;
    }
}

}  // namespace
