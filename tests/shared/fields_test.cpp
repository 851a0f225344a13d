/*
 * Drives the light-bar menu, the one-line input field and the letter menu with scripted keys on a
 * headless console. A test loads its keys with start, places prompts or sets the cursor and
 * colours, and then calls run_menu, read_field or letter_menu, which reads the keys until one ends
 * it. Results are checked in several places: the returned item or key, the value changed through a
 * reference, last_key, the keys left over and the screen. Snapshot n shows the screen as it stood
 * when key n, counted from 0, was awaited.
 */
#include <string>
#include <vector>

#include "headless.h"
#include "shared/msgbox.h"
#include "shared/strings.h"

using namespace rt;

namespace {

// Offers two layouts, four items along row 0 or three below each other. Items are numbered from 1
// in the order they are placed.
class Menu : public Headless {
protected:
    // A bar on row 0 or a column of items at column 3.
    void horizontal() {
        menu_prompt_at(2, 0, "File");
        menu_prompt(" ");  // right after the first: the cursor moved past it
        menu_prompt_at(12, 0, "Phone");
        menu_prompt_at(20, 0, "Help");
    }
    void vertical() {
        menu_prompt_at(3, 2, "Send");
        menu_prompt_at(3, 3, "Receive");
        menu_prompt_at(3, 4, "Gather");
    }
};

}  // namespace

TEST_F(Menu, PromptsArePlacedAtTheCursor) {
    horizontal();
    ASSERT_EQ(menu_prompt_count(), 4);
    EXPECT_EQ(menu_prompt_text(2), " ");
    // A number past the last item gives an empty text.
    EXPECT_EQ(menu_prompt_text(5), "");
    EXPECT_EQ(scr().text(2, 0, 5), "File ");
    menu_clear();
    EXPECT_EQ(menu_prompt_count(), 0);
}

TEST_F(Menu, RunMenuKeys) {
    // The start value goes in through choice. The item is expected both as the result and in
    // choice, and last is the key that ended the menu.
    struct Case { bool bar; int start; std::vector<int> keys; int item; int last; };
    // The movement is cyclic: three Downs from item 1 of three come back to 1, and Right from item
    // 4 of the bar gives 1. A start outside the list counts as 1, so 0 followed by Right gives 2.
    // Keys that do not move the bar end the menu where it stands.
    const Case cases[] = {
        // Horizontal: Left and Right move, cyclically; Up and Down end on the same row.
        {true, 1, {K_RIGHT, K_RIGHT, K_ENTER}, 3, K_ENTER},
        {true, 1, {K_LEFT, K_F1}, 4, K_F1},
        {true, 4, {K_RIGHT, K_ESC}, 1, K_ESC},
        {true, 3, {K_DOWN}, 3, K_DOWN},
        {true, 2, {K_UP}, 2, K_UP},
        {true, 9, {'p'}, 1, 'p'},   // not an item: starts on the first
        {true, 0, {K_RIGHT, K_F7}, 2, K_F7},
        // Vertical: Up and Down move; Left and Right end in the same column.
        {false, 1, {K_DOWN, K_DOWN, K_DOWN, K_ENTER}, 1, K_ENTER},
        {false, 1, {K_UP, K_ENTER}, 3, K_ENTER},
        {false, 2, {K_RIGHT}, 2, K_RIGHT},
        {false, 3, {K_LEFT}, 3, K_LEFT},
        {false, 2, {K_HOME}, 2, K_HOME},
    };
    for (const Case& c : cases) {
        start(c.keys);
        c.bar ? horizontal() : vertical();
        int choice = c.start;
        EXPECT_EQ(run_menu(choice), c.item) << "case starting " << c.start;
        EXPECT_EQ(choice, c.item);
        EXPECT_EQ(last_key(), c.last);
        EXPECT_EQ(con->keys_left(), 0u);
    }
}

TEST_F(Menu, ItemMessageBeforeEveryKeyAndColours) {
    start({K_DOWN, K_DOWN, K_RIGHT});
    // The items are placed before the colours are set, so the menu has to repaint them in the
    // colours in force when it starts.
    vertical();
    scr().set_standard(0x71);
    scr().set_enhanced(0x47);
    std::vector<int> seen;
    int choice = 1;
    // The message function runs once before each key is read, with the item the bar is on. Right
    // does not move in a column and ends the menu, which makes three calls for three keys.
    run_menu(choice, [&](int item) {
        seen.push_back(item);
        scr().set_standard(0x1F);  // a message in its own colour does not colour the menu
        scr().write_at(0, 24, "message " + std::to_string(item));
    });
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(shots().size(), 3u);
    const auto& s = shots()[1];  // standing on "Receive"
    EXPECT_EQ(s.text(0, 24, 9), "message 2");
    EXPECT_EQ(s.attr(3, 2), 0x71);
    // Column 9 is the last letter of "Receive", so the bar covers the whole word.
    EXPECT_EQ(s.attr(9, 3), 0x47);
    EXPECT_EQ(s.attr(3, 4), 0x71);
    EXPECT_EQ(s.text(3, 3, 7), "Receive");
}

// ---- the input line ---------------------------------------------------------------------

namespace {

class Field : public Headless {
protected:
    std::string value;
    // Loads the keys, then sets colours and cursor, as the field starts at the cursor. Returns the
    // key that ended the field and leaves the edited text in value.
    int read(const std::vector<int>& keys, const std::string& initial, int max_len,
             const std::string& picture = "", int col = 5, int row = 7) {
        start(keys);
        value = initial;
        scr().set_standard(0x31);
        scr().set_enhanced(0x70);
        scr().set_cursor(col, row);
        return read_field(value, max_len, picture);
    }
};

// Meant for plain ASCII, since the characters are converted as they are.
std::vector<int> text_keys(const std::string& s) { return std::vector<int>(s.begin(), s.end()); }

// Needs a vector on both sides, because a bare brace list cannot be an operand. That is why the
// cases spell out std::vector<int>.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST_F(Field, Editing) {
    struct Case {
        std::string initial; int max_len; std::string picture; std::vector<int> keys;
        std::string value; int bells;
    };
    // The value comes back padded with blanks to the maximum length, and each refused key rings
    // once. For "05" with picture 99, the a and the minus are refused while 1 and 2 overwrite the
    // digits: "12" and two bells. Picture "!" allows one position even when the maximum is 4, so
    // the n after y is refused.
    const Case cases[] = {
        {"ab", 6, "", {K_ENTER}, "ab    ", 0},                       // padded
        {"abc", 6, "", text_keys("XY") + std::vector<int>{K_ENTER}, "XYc   ", 0},  // overwrite
        {"abc", 6, "", std::vector<int>{K_INS} + text_keys("XY") + std::vector<int>{K_ENTER},
         "XYabc ", 0},
        {"abcdef", 6, "", {K_INS, 'X', K_ENTER}, "abcdef", 1},     // full: nothing pushed off
        {"abc", 3, "", {K_END, 'd', K_ENTER}, "abc", 1},           // past the maximum
        {"abc", 5, "", {K_END, K_BS, K_HOME, K_DEL, K_ENTER}, "b    ", 0},
        {"a c", 5, "", {K_RIGHT, K_DEL, K_LEFT, K_RIGHT, K_RIGHT, 'z', K_ENTER}, "acz  ", 0},
        {"delete me", 12, "@s52", {K_END, K_CTRL_Y, K_ENTER}, std::string(12, ' '), 0},
        {"Hello world", 11, "", {K_CTRL_RIGHT, 'W', K_ENTER}, "Hello World", 0},
        {"", 1, "!", {'r', K_ENTER}, "R", 0},
        {"", 4, "!", {'y', 'n', K_ENTER}, "Y   ", 1},              // one position
        {"*.*", 8, "@S!", text_keys("ab.doc") + std::vector<int>{K_ENTER}, "AB.DOC  ", 0},
        {"a:\\x", 6, "@S!", {K_ENTER}, "A:\\X  ", 0},               // shown and given in capitals
        {"05", 2, "99", {'a', '1', '-', '2', K_ENTER}, "12", 2},
        {"  ", 2, "99", {'9', '9', '9', K_ENTER}, "99", 1},
        {"abc", 10, "@S4", std::vector<int>{K_END} + text_keys("defghij") + std::vector<int>{'k', K_ENTER},
         "abcdefghij", 1},
        {"keep", 6, "", {K_CTRL_A, K_TAB, K_ENTER}, "keep  ", 0},  // control keys mean nothing
        {"a\ab\rc", 6, "", {K_ENTER}, "a\ab\rc ", 0},  // shown as glyphs: no bell, no jump
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.keys, c.initial, c.max_len, c.picture), K_ENTER);
        EXPECT_EQ(value, c.value) << '"' << c.initial << "\" " << c.picture;
        // The bell count tells a refused key from one that is silently ignored, which the value
        // alone could not show.
        EXPECT_EQ(scr().bells_rung(), c.bells) << '"' << c.initial << "\" " << c.picture;
        EXPECT_EQ(con->keys_left(), 0u);
    }
}

TEST_F(Field, EscGivesBackTheOldValue) {
    EXPECT_EQ(read(text_keys("new") + std::vector<int>{K_ESC}, "old", 5), K_ESC);
    EXPECT_EQ(last_key(), 27);
    // The Z typed or any other edit is dropped, but the old value is still padded to the full
    // length, both here and on the screen.
    EXPECT_EQ(value, "old  ");
    EXPECT_EQ(scr().text(5, 7, 5), "old  ");
}

TEST_F(Field, OtherKeysEndTheFieldWithTheEditedValue) {
    for (int key : {K_UP, K_DOWN, K_PGUP, K_PGDN, K_F2, K_F10, K_ALT_D}) {
        // The q after the ending key must stay unread, which the one key left over confirms.
        EXPECT_EQ(read({'Z', key, 'q'}, "abc", 4), key);
        EXPECT_EQ(last_key(), key);
        EXPECT_EQ(value, "Zbc ");
        EXPECT_EQ(con->keys_left(), 1u);
    }
}

TEST_F(Field, ScrollsSidewaysOverALongValue) {
    std::string v;
    // Gives A to Z followed by A to D, so each window position below can be told by its letters.
    for (int i = 0; i < 30; ++i) v += static_cast<char>('A' + i % 26);
    read({K_END, K_HOME, K_RIGHT, K_END, 'x', K_ENTER}, v, 40, "@S10", 3, 4);
    const auto& s = shots();
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[0].text(3, 4, 11), "ABCDEFGHIJ ");  // ten columns, nothing beyond
    EXPECT_EQ(s[0].cursor_col, 3);
    // End puts the cursor at position 30, after the last letter. The ten columns then show
    // positions 21 to 30, from V to the blank, with the cursor at screen column 3 + 9 = 12.
    EXPECT_EQ(s[1].text(3, 4, 10), "VWXYZABCD ");  // End: the blank after the text in view
    EXPECT_EQ(s[1].cursor_col, 12);
    EXPECT_EQ(s[2].text(3, 4, 10), "ABCDEFGHIJ");
    EXPECT_EQ(s[3].cursor_col, 4);
    // The x moves the cursor to position 31, so the window slides on by one and begins with W.
    EXPECT_EQ(s[5].text(3, 4, 10), "WXYZABCDx ");
    EXPECT_EQ(s[5].cursor_col, 12);
    EXPECT_TRUE(s[5].cursor_visible);
    EXPECT_EQ(s[5].attr(3, 4), 0x70);  // enhanced while edited
    // Afterwards the start of the value, in the standard colour.
    EXPECT_EQ(scr().text(3, 4, 11), "ABCDEFGHIJ ");
    EXPECT_EQ(scr().attr(3, 4), 0x31);
    // The value is padded to 40 characters, so the blanks are cut before comparing.
    EXPECT_EQ(kx::rtrim(value), v + "x");
}

TEST_F(Field, FieldEndsAtTheRightEdge) {
    read({K_END, K_ENTER}, std::string(20, 'w'), 30, "", 70, 2);
    EXPECT_EQ(shots()[0].text(70, 2, 10), std::string(10, 'w'));  // ten of thirty columns fit
    // The cursor is at position 20 after End, and the window shows positions 11 to 20: nine
    // letters and a blank.
    EXPECT_EQ(shots()[1].text(70, 2, 10), std::string(9, 'w') + " ");
    EXPECT_EQ(shots()[1].cursor_col, 79);
    EXPECT_EQ(scr().text(0, 3, 5), "     ");  // nothing wrapped onto the next row
    EXPECT_EQ(value, std::string(20, 'w') + std::string(10, ' '));
}

TEST_F(Field, CursorVisibilityComesBack) {
    start({K_ENTER});
    scr().cursor_off();
    std::string v = "x";
    read_field(v, 3);
    // The field shows the cursor for its own time, even if the caller had it switched off, and
    // then puts the caller's setting back.
    EXPECT_TRUE(shots()[0].cursor_visible);
    EXPECT_FALSE(scr().cursor_visible());
}

TEST_F(Field, F1RunsTheHelpAndEditingGoesOn) {
    int calls = 0;
    start({'a', K_F1, 'b', K_ENTER});
    // The help writes over the field and changes the colour on purpose: the field has to repaint
    // itself and restore the standard colour when the help returns.
    set_field_help([&] {
        ++calls;
        scr().set_standard(0x4F);
        scr().write_at(5, 7, "HELP TEXT OVER THE FIELD");
    });
    scr().set_cursor(5, 7);
    std::string v;
    EXPECT_EQ(read_field(v, 8), K_ENTER);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(v, "ab      ");
    EXPECT_EQ(shots()[2].text(5, 7, 8), "a       ");  // redrawn after the help
    EXPECT_NE(scr().standard(), 0x4F);

    // The help function stays set between fields and refers to the local counter, so it must be
    // removed before this test ends.
    set_field_help({});  // no help: F1 is the caller's
    EXPECT_EQ(read({K_F1}, "x", 2), K_F1);
}

TEST_F(Field, HiddenFieldShowsPlaceholders) {
    start(text_keys("pw d") + std::vector<int>{K_ENTER});
    scr().set_cursor(0, 0);
    std::string v;
    EXPECT_EQ(read_hidden_field(v, 6, '*'), K_ENTER);
    EXPECT_EQ(v, "pw d  ");
    // Snapshot 4 is taken after the four characters, while Enter is awaited. The typed blank shows
    // as a star too, whereas the padding stays blank.
    EXPECT_EQ(shots()[4].text(0, 0, 6), "****  ");
    EXPECT_EQ(scr().text(0, 0, 6), "****  ");
}

// ---- the letter menu --------------------------------------------------------------------

namespace {

class LetterMenu : public Headless {
protected:
    // The texts have blanks around them, so the letter of an item is its first character that is
    // not a blank.
    void items() {
        const char* texts[] = {"Exit     ", "Add/edit ", "Resize   ", " colours ", "Title    "};
        for (int i = 0; i < 5; ++i) menu_prompt_at(3, 2 + i, texts[i]);
    }
    // The keys are loaded before the items are placed. The empty second argument means no message
    // function, and keep leaves the prompts in place afterwards.
    int run(const std::vector<int>& keys, int start_item, bool keep = false) {
        start(keys);
        items();
        int choice = start_item;
        return kx::letter_menu(choice, {}, keep);
    }
};

}  // namespace

TEST_F(LetterMenu, Keys) {
    struct Case { std::vector<int> keys; int start; int result; int last; };
    // A letter picks its item and ends the menu at once, in either case, while Esc gives 0
    // wherever the bar stands. Keys that belong to no item, such as z, 7 or F5, are read and
    // ignored until Enter comes.
    const Case cases[] = {
        {{K_DOWN, K_ENTER}, 1, 2, K_ENTER},
        {{K_DOWN, K_ESC}, 1, 0, K_ESC},
        {{'r'}, 1, 3, 'r'},
        {{'T'}, 4, 5, 'T'},
        {{'C'}, 1, 4, 'C'},  // leading blanks skipped
        {{'z', '7', K_ENTER}, 2, 2, K_ENTER},
        {{K_PGDN, K_PGUP, K_F5, K_ALT_D, K_ENTER}, 3, 3, K_ENTER},
        {{K_END, K_ENTER}, 1, 5, K_ENTER},
        {{K_END, K_HOME, K_ENTER}, 3, 1, K_ENTER},
        {{K_RIGHT, K_ENTER}, 2, 2, K_ENTER},  // a vertical menu: Right ends, is ignored here
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.keys, c.start), c.result);
        EXPECT_EQ(last_key(), c.last);
        EXPECT_EQ(con->keys_left(), 0u);
        // Without keep the prompts are removed, after a choice as well as after Esc.
        EXPECT_EQ(menu_prompt_count(), 0);
    }
}

TEST_F(LetterMenu, LetterMovesTheBarAndPromptsCanStay) {
    EXPECT_EQ(run({'a'}, 1, true), 2);
    EXPECT_EQ(menu_prompt_count(), 5);
    // Row 3 holds the second item, as the items begin on row 2. The bar must have moved there
    // although the letter ended the menu.
    EXPECT_EQ(scr().attr(3, 3), scr().enhanced());
    EXPECT_EQ(scr().attr(3, 2), scr().standard());
    // Without a starting item the next letter menu starts where this one ended.
    start({K_ENTER});
    items();
    EXPECT_EQ(kx::letter_menu(), 2);
}
