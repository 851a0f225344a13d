// The memo editor on a headless console: memo line ends, display-only drawing and the edit
// commands as key sequences over a small text.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/dosfs/dosfs.h"
#include "runtime/keys/keys.h"
#include "runtime/memoedit/memoedit.h"
#include "runtime/screen/screen.h"

namespace {

namespace fs = std::filesystem;
using namespace rt;

// The raw pointer is taken before the move, because set_console becomes the owner of the console.
// It lets a test look at snapshots and leftover keys, and should not be used once another script
// call has installed a new console.
rt::HeadlessConsole* script(std::vector<int> keys) {
    auto c = std::make_unique<HeadlessConsole>(std::move(keys));
    HeadlessConsole* p = c.get();
    set_console(std::move(c));
    return p;
}

// The loop variable is unsigned so that characters from 0x80 up become positive key codes even
// where plain char is signed.
std::vector<int> text_keys(const std::string& s) {
    std::vector<int> k;
    for (unsigned char c : s) k.push_back(c);
    return k;
}

// Joins the runs in order, so that a case can mix named keys with typed text.
std::vector<int> cat(std::vector<std::vector<int>> parts) {
    std::vector<int> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A line end closes a line and does not open another: "one\r\ntwo\r\n" gives two lines, while the
// doubled end in "a\r\n\r\nb\r\n" keeps the empty line between.
TEST(MemoLines, SplitTakesEveryLineEndAndJoinWritesCrLf) {
    struct Case {
        std::string memo;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo", {"one", "two"}},
        {"one\rtwo\r", {"one", "two"}},
        {"soft\x8D\nreturn\r\n", {"soft", "return"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"end\r\n\x1A\x1A", {"end"}},
        {"\x8Dkept\r\n", {"\x8Dkept"}},  // 0x8D without LF is a character
    };
    for (const Case& c : cases) EXPECT_EQ(memo_split(c.memo), c.lines) << c.memo;

    EXPECT_EQ(memo_join({"one", "two"}), "one\r\ntwo\r\n");
    // Empty lines at the end are dropped, so five lines come out as three and a single empty line
    // gives an empty text. Split and join are therefore not exact inverses.
    EXPECT_EQ(memo_join({"a", "", "b", "", ""}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(memo_join({""}), "");
    EXPECT_EQ(memo_split(std::string(300, 'x'))[0].size(), 255u);
}

TEST(MemoShow, DrawsFromTheFirstLineCutToTheRectangleWithoutReadingAKey) {
    // The console takes a snapshot each time a key is asked for. With an empty script, an empty
    // snapshot list at the end proves that memo_show did not wait.
    auto* con = script({});
    screen().reset();
    screen().set_standard(0x1F);
    // The numbers are top row, left column, bottom row and right column, all inclusive: rows 5 to
    // 7 and columns 10 to 19, so three lines of ten characters.
    memo_show("first line is long\r\nsecond\r\nthird\r\nfourth\r\n", 5, 10, 7, 19);
    EXPECT_EQ(screen().text(10, 5, 10), "first line");
    EXPECT_EQ(screen().text(20, 5, 2), "  ");  // nothing past the right column
    EXPECT_EQ(screen().text(10, 6, 10), "second    ");
    EXPECT_EQ(screen().text(10, 7, 10), "third     ");
    EXPECT_EQ(screen().text(10, 8, 6), "      ");  // fourth does not fit
    EXPECT_EQ(screen().attr(15, 6), 0x1F);
    EXPECT_TRUE(con->snapshots().empty());

    // A rectangle reaching past the screen is clipped, never wrapped.
    memo_show("clipped text here\r\n", 24, 75, 30, 90);
    // Columns 75 to 79 are all that is left of the row, which gives five letters.
    EXPECT_EQ(screen().text(75, 24, 5), "clipp");
    EXPECT_EQ(screen().text(0, 0, 5), "     ");
}

struct EditCase {
    const char* name;
    std::string text;
    std::vector<int> keys;  // Ctrl-W is added
    std::string result;
    int line, col;
};

TEST(MemoEdit, CommandsGiveTheTextAndCursor) {
    // The first line has 16 characters with words at 0, 6 and 11, the second has 13 with words at
    // 0 and 6. The cursor columns expected below follow from these: two word-lefts from the end go
    // 16, 11, 6.
    const std::string two = "alpha beta gamma\r\ndelta epsilon\r\n";
    EditCase cases[] = {
        {"typing inserts", "abc\r\n", cat({{K_RIGHT}, text_keys("XY")}), "aXYbc\r\n", 0, 3},
        {"Ins overwrites", "abc\r\n", cat({{K_INS}, text_keys("XY")}), "XYc\r\n", 0, 2},
        {"typing past the end of an empty text", "", text_keys("hi"), "hi\r\n", 0, 2},
        {"Enter splits the line", "abcd\r\n", {K_RIGHT, K_RIGHT, K_ENTER}, "ab\r\ncd\r\n", 1, 0},
        {"Backspace at a line start joins", two, {K_DOWN, K_BS}, "alpha beta gammadelta epsilon\r\n", 0, 16},
        {"Del at a line end joins", two, {K_END, K_DEL}, "alpha beta gammadelta epsilon\r\n", 0, 16},
        {"Backspace and Del inside", "abcd\r\n", {K_RIGHT, K_RIGHT, K_BS, K_DEL}, "ad\r\n", 0, 1},
        {"Right at the end goes to the next line", two, {K_END, K_RIGHT}, two, 1, 0},
        {"Left at the start goes to the previous end", two, {K_DOWN, K_LEFT}, two, 0, 16},
        {"Down keeps the column within the line", two, {K_END, K_DOWN}, two, 1, 13},
        {"Home and End", two, {K_END, K_LEFT, K_HOME}, two, 0, 0},
        {"word right", two, {K_CTRL_RIGHT, K_CTRL_RIGHT}, two, 0, 11},
        {"word right over a line end", two, {K_END, K_CTRL_RIGHT}, two, 1, 0},
        {"word left", two, {K_END, K_CTRL_LEFT, K_CTRL_LEFT}, two, 0, 6},
        {"bottom right and top left", two, {K_CTRL_PGDN}, two, 1, 13},
        {"top left", two, {K_CTRL_PGDN, K_CTRL_PGUP}, two, 0, 0},
        {"Ctrl-T deletes the word and its blanks", two, {K_CTRL_RIGHT, K_CTRL_T}, "alpha gamma\r\ndelta epsilon\r\n", 0, 6},
        {"Ctrl-T on blanks deletes the blanks", "a   b\r\n", {K_RIGHT, K_CTRL_T}, "ab\r\n", 0, 1},
        {"Ctrl-T at a line end joins", two, {K_END, K_CTRL_T}, "alpha beta gammadelta epsilon\r\n", 0, 16},
        {"Ctrl-Y deletes the line", two, {K_CTRL_Y}, "delta epsilon\r\n", 0, 0},
        {"Ctrl-Y on the only line empties it", "x\r\n", {K_CTRL_Y}, "", 0, 0},
        {"Ctrl-N breaks the line, the cursor stays", "abcd\r\n", {K_RIGHT, K_RIGHT, K_CTRL_N}, "ab\r\ncd\r\n", 0, 2},
        {"Tab to the next multiple of four", "ab\r\n", {K_RIGHT, K_TAB}, "a   b\r\n", 0, 4},
        {"find is case-blind and starts after the cursor",
         "one two\r\nTWO three\r\n", cat({{K_CTRL_K, 'f'}, text_keys("two"), {K_ENTER}}),
         "one two\r\nTWO three\r\n", 0, 4},
        {"search again goes on", "one two\r\nTWO three\r\n",
         cat({{K_CTRL_K, 'F'}, text_keys("two"), {K_ENTER, K_CTRL_K, 'l'}}), "one two\r\nTWO three\r\n", 1, 0},
        {"search not found stays", "one two\r\n", cat({{K_CTRL_K, 'f'}, text_keys("zz"), {K_ENTER, K_RIGHT}}),
         "one two\r\n", 0, 1},
        {"a line stops at 255 characters", std::string(255, 'a') + "\r\n", {K_END, 'b'},
         std::string(255, 'a') + "\r\n", 0, 255},
    };
    for (const EditCase& c : cases) {
        std::vector<int> keys = c.keys;
        // Ctrl-W saves and leaves. Without it the editor would go on asking for keys after the
        // script has ended.
        keys.push_back(K_CTRL_W);
        script(keys);
        screen().reset();
        // The rectangle is 39 columns wide, so the case with 255 characters also runs with the
        // text scrolled sideways.
        MemoResult r = memo_edit(c.text, 2, 2, 10, 40);
        EXPECT_TRUE(r.saved) << c.name;
        EXPECT_EQ(r.text, c.result) << c.name;
        EXPECT_EQ(r.line, c.line) << c.name;
        EXPECT_EQ(r.col, c.col) << c.name;
        EXPECT_EQ(last_key(), K_CTRL_W) << c.name;
    }
}

TEST(MemoEdit, LongLinesScrollSidewaysAndTheScreenShowsTheCursor) {
    // The line has 33 characters, so End puts the cursor at column 33, just after the last letter.
    std::string line(30, '.');
    line += "END";
    auto* con = script({K_END, K_CTRL_W});
    screen().reset();
    memo_edit(line + "\r\nshort\r\n", 3, 5, 6, 14);  // ten columns
    const auto& shot = con->snapshots().at(1);  // after End
    // The cursor takes the last of the ten columns, so the window shows text columns 24 to 33: six
    // dots, END and the blank under the cursor.
    EXPECT_EQ(shot.text(5, 3, 10), "......END ");
    EXPECT_EQ(shot.text(5, 4, 10), "          ");  // "short" is scrolled out of sight too
    EXPECT_EQ(shot.cursor_col, 14);
    EXPECT_EQ(shot.cursor_row, 3);
    // Snapshot 0 was taken before End was read, when nothing was scrolled yet.
    EXPECT_EQ(con->snapshots().at(0).text(5, 4, 10), "short     ");
}

TEST(MemoEdit, EscAbandonsAndAsksOnlyWhenSomethingChanged) {
    // Unchanged: one Esc leaves at once.
    script({K_DOWN, K_ESC});
    screen().reset();
    MemoResult r = memo_edit("a\r\nb\r\n", 0, 0, 5, 20);
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(r.text, "a\r\nb\r\n");
    // The ending key tells the caller how the editor was left, so it must be Esc here and also
    // below, where the last key read is the Y of the answer.
    EXPECT_EQ(last_key(), K_ESC);

    // Changed: N goes back to editing, Y abandons.
    auto* con = script({'x', K_ESC, 'n', 'y', K_ESC, 'Y'});
    screen().reset();
    r = memo_edit("a\r\n", 0, 0, 5, 20);
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(r.text, "a\r\n");
    EXPECT_EQ(last_key(), K_ESC);
    // Snapshot 2 shows the screen while the third key, the n, is awaited, which is when the
    // question stands on row 24.
    EXPECT_NE(con->snapshots().at(2).row_text(24).find("Abandon the changes? (Y/N)"), std::string::npos);
    // The small y must arrive as text, after n has closed the question. Had the question still
    // been open, y would have answered it and the last two keys would be left over.
    EXPECT_EQ(con->keys_left(), 0u);
}

// Gives each test an empty temporary directory as drive C and as the current directory, so that
// names typed into the editor reach real files.
class MemoFiles : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/memoedit_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = fs::canonical(tmpl).string();
        setenv("KORVANEX_DRIVES", ("C=" + root).c_str(), 1);
        ASSERT_EQ(::chdir(root.c_str()), 0);
        setenv("PWD", root.c_str(), 1);
        // The drive table is reset only after the variable names the new root. TearDown likewise
        // resets it after the variable is gone, so that no later test sees the deleted directory
        // as drive C.
        dos::reset_drives();
    }
    void TearDown() override {
        ::chdir("/");
        fs::remove_all(root);
        unsetenv("KORVANEX_DRIVES");
        dos::reset_drives();
    }
    // Reads in binary so that CR LF can be compared byte by byte. A file that is not there gives
    // an empty string, which makes the comparison fail instead of throwing.
    std::string slurp(const std::string& rel) {
        std::ifstream in(root + "/" + rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(MemoFiles, ReadInAtTheCursorAndWriteOut) {
    // The closing 0x1A marks the end of the file and must not turn up in the text. The name is
    // typed in small letters below and still has to find IN.TXT.
    std::ofstream(root + "/IN.TXT", std::ios::binary) << "one\r\ntwo\r\n\x1A";
    script(cat({{K_RIGHT, K_CTRL_K, 'r'}, text_keys("in.txt"), {K_ENTER},
                {K_CTRL_K, 'w'}, text_keys("C:\\OUT.TXT"), {K_ENTER, K_CTRL_W}}));
    screen().reset();
    MemoResult r = memo_edit("ab\r\n", 0, 0, 10, 40);
    EXPECT_EQ(r.text, "aone\r\ntwob\r\n");
    EXPECT_EQ(r.line, 1);
    EXPECT_EQ(r.col, 3);
    EXPECT_EQ(slurp("OUT.TXT"), "aone\r\ntwob\r\n");
}

// The limit is 255 characters a line. With 250 before the cursor, "hello" fills the line exactly
// and END has to move down; with 251 it would need 256, so "hello" itself moves down.
TEST_F(MemoFiles, ReadInNextToALongLineCutsNothing) {
    std::ofstream(root + "/IN.TXT", std::ios::binary) << "hello\r\n";
    struct Case {
        size_t before;  // characters before the cursor; "END" follows it
        std::string want;
    };
    const Case cases[] = {
        // The file's line fits after the cursor, the rest of the line no more: it goes below.
        {250, std::string(250, 'x') + "hello\r\nEND\r\n"},
        // The file's line does not fit after the cursor: it starts a line of its own, and
        // the rest of the line follows it there.
        {251, std::string(251, 'x') + "\r\nhelloEND\r\n"},
    };
    for (const Case& c : cases) {
        // Three Lefts from the end put the cursor just before END.
        script(cat({{K_END, K_LEFT, K_LEFT, K_LEFT, K_CTRL_K, 'r'}, text_keys("IN.TXT"),
                    {K_ENTER, K_CTRL_W}}));
        screen().reset();
        MemoResult r = memo_edit(std::string(c.before, 'x') + "END\r\n", 0, 0, 10, 40);
        EXPECT_EQ(r.text, c.want) << c.before;
    }
}

TEST_F(MemoFiles, AMissingFileIsToldAndTheTextStays) {
    auto* con = script(cat({{K_CTRL_K, 'R'}, text_keys("NOPE.TXT"), {K_ENTER, K_RIGHT, K_CTRL_W}}));
    screen().reset();
    MemoResult r = memo_edit("ab\r\n", 0, 0, 10, 40);
    EXPECT_EQ(r.text, "ab\r\n");
    // The message stands on row 24 until the next key, then the row comes back.
    const auto& shots = con->snapshots();
    // The last snapshot belongs to Ctrl-W and the one before it to Right, the first key read after
    // the failed read-in.
    EXPECT_NE(shots.at(shots.size() - 2).row_text(24).find("Unable to read NOPE.TXT."), std::string::npos);
    EXPECT_EQ(shots.back().row_text(24), std::string(80, ' '));
}

}  // namespace
