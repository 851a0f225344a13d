// The help window editor behind F2 (resize, colours, title, keys page, raw record editor),
// and the help pair as another dBASE reader and writer sees it.
#include <cstdio>

#include "tests/help/help_fixture.h"

namespace helptest {
namespace {

using namespace rt;

// Del clears a field whatever it held, then the text and Enter.
std::vector<int> retype(const std::string& text, int width) {
    // One Del for each column of the field, so width has to match the field being filled;
    // retype("99", 2) yields Del, Del, 9, 9, Enter. The loop variable is an unsigned char so that
    // a byte above 127 does not become a negative key code.
    std::vector<int> k(width, K_DEL);
    for (unsigned char c : text) k.push_back(c);
    k.push_back(K_ENTER);
    return k;
}

// Entering 99 as the upper row stands for the whole screen. The script holds one answer only, then
// e for Exit and Esc for the window, so a second prompt would swallow those keys.
TEST_F(HelpTest, ResizeTo99GivesTheFullScreenWithoutFurtherPrompts) {
    open_with({{.id = 3, .text = "text\r\n"}});
    keys(cat({{K_F2, 'r'}, retype("99", 2), {'e', K_ESC}}));
    kx::show_help(3);
    // shot_with returns the earliest matching snapshot, which here shows the prompt before
    // anything has been typed into it.
    const auto* prompt = shot_with(" Help Window Resizing ");
    ASSERT_NE(prompt, nullptr);
    // text takes column, row and length. The ruler counts from 1 while columns count from 0, so
    // the 5 stands in column 4 and the 10 begins in column 9.
    EXPECT_EQ(prompt->text(0, 12, 79),
              "1   5    10   5    20   5    30   5    40   5    50   5    60   5    70   5    ");
    EXPECT_EQ(prompt->attr(0, 12), kx::colour(kx::C_SET4));
    EXPECT_EQ(prompt->text(39, 20, 2), "20");
    EXPECT_EQ(prompt->text(2, 23, 20), "  Enter values for t");
    EXPECT_EQ(prompt->attr(2, 23), 113);
    EXPECT_EQ(prompt->text(27, 24, 19), "(99 is full screen)");
    EXPECT_EQ(prompt->text(51, 24, 10), "Upper row ");
    // The missing second prompt is what proves that 99 cuts the questions short.
    EXPECT_EQ(shot_with("Lower Row "), nullptr);
    // The stored limits are real screen coordinates, rows 0 to 24 and columns 0 to 79; the 99
    // itself does not reach the record.
    EXPECT_EQ(num(1, "urow"), 0);
    EXPECT_EQ(num(1, "lrow"), 24);
    EXPECT_EQ(num(1, "lcol"), 0);
    EXPECT_EQ(num(1, "rcol"), 79);
    // "Exit" returns to the help window, drawn over the whole screen.
    const auto& back = shots().back();
    // 0xC9 is the upper left corner of the double frame in code page 437. The text then starts one
    // column and one row further in.
    EXPECT_EQ(back.text(0, 0, 1), "\xC9");
    EXPECT_EQ(back.text(1, 1, 4), "text");
}

// The prompts come in the order upper row, lower row, left column, right column. The last answer
// is deliberately too small, to show that typed values go through the same correction as values
// loaded from a record.
TEST_F(HelpTest, ResizeAsksForAllFourAndNormalises) {
    open_with({{.id = 3}});
    keys(cat({{K_F2, 'R'}, retype("5", 2), retype("15", 2), retype("10", 2), retype("15", 2),
              {K_ESC}}));
    kx::show_help(3);
    EXPECT_NE(shot_with("Right Column "), nullptr);
    const auto* lower = shot_with("Lower Row ");
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->text(0, 5, 75), std::string(75, '\xF9'));  // the upper row marked
    EXPECT_EQ(num(1, "urow"), 5);
    EXPECT_EQ(num(1, "lrow"), 15);
    EXPECT_EQ(num(1, "lcol"), 10);
    EXPECT_EQ(num(1, "rcol"), 79);  // 15 is narrower than ten columns
    // The working copy has to follow the record, otherwise the window would be redrawn with the
    // rejected column 15.
    EXPECT_EQ(kx::help::state().working.rect.rcol, 79);
    // Esc in the menu closed the help window too.
    EXPECT_EQ(screen().stack_depth(), 0u);
    // An empty script shows that no prompt was skipped; a skipped one would leave its answer
    // behind.
    EXPECT_EQ(con_->keys_left(), 0u);
}

// The chooser asks for the border colour, then the fill colour, then whether to switch the shadow.
// Each case stops at a different step, and the record must hold just the choices confirmed up to
// there.
TEST_F(HelpTest, ColourChooserSteps) {
    // Both lists start on their first colour, 0x31, so Enter alone picks it. One Down gives 0x47,
    // two give 0x19 and five give 0x4F. A plain Enter at the shadow question counts as no, which
    // is why the last case keeps its 6.
    struct Case {
        const char* name;
        int shadow;
        std::vector<int> keys;  // after F2 C
        int bordercol, fillcol, shadow_after;
    } cases[] = {
        {"Esc at the border step changes nothing", 6, {K_ESC}, 30, 31, 6},
        {"Esc at the fill step keeps the border", 6, {K_DOWN, K_DOWN, K_ENTER, K_ESC}, 0x19, 31, 6},
        // Border = enhanced, fill = warnings (the list has other before warnings), shadow 1 -> 6.
        {"both and the shadow", 1,
         {K_DOWN, K_ENTER, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_ENTER, 'y', K_ENTER, 'e', K_ESC},
         0x47, 0x4F, 6},
        {"a shadow of 2 or more goes off", 2, {K_ENTER, K_ENTER, 'Y', K_ENTER, K_ESC}, 0x31, 0x31, 0},
        {"no to the shadow", 6, {K_ENTER, K_ENTER, K_ENTER, K_ESC}, 0x31, 0x31, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round rebuilds the same database file, so the table left open by the previous round
        // is closed first.
        kx::help_close();
        // The starting colours 30 and 31 differ from each other and from the colours picked in the
        // cases, so an unwanted write to either field is noticed.
        open_with({{.id = 3, .bordercol = 30, .fillcol = 31, .shadow = c.shadow}});
        std::vector<int> k = {K_F2, 'c'};
        k.insert(k.end(), c.keys.begin(), c.keys.end());
        keys(k);
        kx::show_help(3);
        EXPECT_EQ(num(1, "bordercol"), c.bordercol);
        EXPECT_EQ(num(1, "fillcol"), c.fillcol);
        EXPECT_EQ(num(1, "shadow"), c.shadow_after);
        // No keys left and an empty screen stack together show that the steps took the expected
        // number of keys and that the menu and windows were all taken down.
        EXPECT_EQ(con_->keys_left(), 0u);
        EXPECT_EQ(screen().stack_depth(), 0u);
    }
}

TEST_F(HelpTest, ColourChooserScreen) {
    open_with({{.id = 3, .shadow = 6}});
    keys({K_F2, 'c', K_ESC});
    kx::show_help(3);
    // A snapshot belongs to each key read: 0 is the help window waiting for F2, 1 the menu waiting
    // for c, 2 the chooser waiting for Esc.
    const auto& s = shots().at(2);
    EXPECT_EQ(s.text(45, 2, 1), "\xC9");
    EXPECT_EQ(s.text(72, 17, 1), "\xBC");  // shadow on: the frame reaches row 17, column 72
    EXPECT_EQ(s.text(46, 3, 25), "    First the BORDER     ");
    EXPECT_EQ(s.text(61, 8, 8), "Warnings");
    EXPECT_EQ(s.attr(57, 8), kx::colour(kx::C_WARNINGS));  // column 56 is under the list
    EXPECT_EQ(s.attr(70, 12), kx::colour(kx::C_SET4));
    EXPECT_EQ(s.text(47, 14, 12), "Shadow is On");
    // This order of the list matters to ColourChooserSteps, which counts Downs to reach a colour.
    // A new entry above warnings would shift its key scripts.
    EXPECT_EQ(s.text(46, 8, 9), " other   ");
    EXPECT_EQ(s.text(46, 9, 9), " warnings");
    // 0x18 and 0x19 are the up and down arrows in code page 437. Each takes one byte and one
    // screen cell, so the string's size is also its width in columns.
    const std::string line = " ESCape returns.  Choose the colours with the arrow keys \x18\x19 ";
    EXPECT_EQ(s.text(5, 24, static_cast<int>(line.size())), line);
}

TEST_F(HelpTest, TitleTool) {
    // drawn includes the blank placed on each side of a title. When it is empty there is nothing
    // to look for, and the test checks instead that the old title has gone.
    struct Case {
        std::string typed;
        std::string stored;
        std::string drawn;
    } cases[] = {
        {"New title", "New title", " New title "},
        {"2nd title", "", ""},  // a leading digit: a single blank
    };
    for (const Case& c : cases) {
        kx::help_close();
        open_with({{.id = 3, .title = "Old"}});
        // The 25 Dels cover the full width of the title column, so no part of the old title can
        // survive behind a shorter new one.
        keys(cat({{K_F2, 't'}, retype(c.typed, 25), {'e', K_ESC}}));
        kx::show_help(3);
        const auto* edit = shot_with(" Editing the help window title ");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(28, 4, 3), "Old");
        // The rejected title leaves blanks in the field, and get_trimmed reduces them to an empty
        // string.
        EXPECT_EQ(record(1).get_trimmed("title"), c.stored) << c.typed;
        EXPECT_EQ(kx::help::state().working.title, c.stored);
        // Exit: the window comes back with the new title.
        if (!c.drawn.empty()) {
            EXPECT_NE(shots().back().row_text(2).find(c.drawn), std::string::npos);
        } else {
            EXPECT_EQ(shots().back().row_text(2).find("Old"), std::string::npos);
        }
    }
}

// The page is left with a space, which returns to the menu; the Esc after it closes the menu and
// the help window together.
TEST_F(HelpTest, KeysPageListsTheEditorCommands) {
    open_with({{.id = 3}});
    keys({K_F2, 'k', ' ', K_ESC});
    kx::show_help(3);
    const auto* page = shot_with(" Editor command keys ");
    ASSERT_NE(page, nullptr);
    // Key names start in column 46 and their meanings in column 58, so the checks below sample
    // both columns of the table at several rows.
    EXPECT_EQ(page->text(46, 4, 2), "->");
    EXPECT_EQ(page->text(58, 10, 11), "Find a word");
    EXPECT_EQ(page->text(46, 17, 6), "Ctrl-W");
    EXPECT_EQ(page->text(58, 17, 11), "Save & exit");
    EXPECT_EQ(page->text(46, 20, 6), "Escape");
    EXPECT_EQ(page->text(48, 22, 27), "Press any key to continue. ");
    EXPECT_EQ(page->attr(50, 10), kx::colour(kx::C_SET3));
}

TEST_F(HelpTest, AddEditFromTheMenuEditsTheText) {
    open_with({{.id = 3, .text = "old\r\n"}});
    // The next F2 is a new menu, whose bar starts on "Exit" again: Enter there goes back to
    // the view, so the x that follows is not typed into the text.
    keys(cat({{K_F2, K_DOWN, K_ENTER, K_END}, keys_of(" and new"),
              {K_CTRL_W, K_F2, K_ENTER, 'x', K_CTRL_W, K_ESC}}));
    kx::show_help(3);
    // End put the cursor behind "old" but before the line break, so the typed words land inside
    // the first line and the single CR LF stays at the end.
    EXPECT_EQ(record(1).get("contents"), "old and new\r\n");
}

TEST_F(HelpTest, TheMenuBarStaysOnTheToolLastChosen) {
    open_with({{.id = 3, .text = "x\r\n"}});
    // Keys page, any key, then Enter on the bar, which is still on "Keys edit": the page again.
    keys({K_F2, 'k', 'a', K_ENTER, 'b', K_ESC});
    kx::show_help(3);
    // Had the bar gone back to Exit, Enter would have left the menu and the page would have been
    // seen once only.
    int pages = 0;
    for (const auto& shot : shots())
        if (shot.text(50, 2, 21) == " Editor command keys ") ++pages;
    // This is a lower bound because snapshots are counted, not openings of the page.
    EXPECT_GE(pages, 2);
}

TEST_F(HelpTest, LowEditChangesTheRawRecord) {
    open_with({{.id = 3, .sw = "E", .text = "x\r\n"}});
    // The record editor: down to disp_sw (the 11th field), Enter, type V.
    std::vector<int> k = {K_F2, 'l'};
    // The bar starts on help_id, the first field, so ten Downs reach the eleventh. The count
    // depends on the field order of the database and must change with it.
    for (int i = 0; i < 10; ++i) k.push_back(K_DOWN);
    k.push_back(K_ENTER);
    // disp_sw is one character wide, so a single Del empties it.
    k.push_back(K_DEL);
    k.push_back('V');
    k.push_back(K_ENTER);
    k.push_back(K_ESC);
    keys(k);
    kx::show_help(3);
    // The raw editor labels the fields in capitals, although the code addresses them in lower
    // case.
    EXPECT_NE(shot_with("DISP_SW"), nullptr);
    EXPECT_EQ(record(1).get("disp_sw"), "V");
}

// ---- Another dBASE reader and writer ----

std::string run_python(const std::string& script_text, const std::string& arg) {
    // mkstemp writes the final name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/kxhelp-py-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return "mkstemp failed";
    std::string path = tmpl;
    // The stream takes over the descriptor, so the fclose below closes both and also flushes the
    // script before Python reads it.
    FILE* f = fdopen(fd, "w");
    std::fputs(script_text.c_str(), f);
    std::fclose(f);
    std::string out;
    // The argument goes to the shell in single quotes and therefore must not contain one itself.
    // Error output is merged in, so a Python traceback appears in the compared string and explains
    // the failure.
    FILE* p = popen(("/usr/bin/python3 " + path + " '" + arg + "' 2>&1").c_str(), "r");
    if (!p) return "popen failed";
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    // pclose has waited for the interpreter to end, so the script is no longer in use when it is
    // deleted.
    std::remove(path.c_str());
    return out;
}

TEST_F(HelpTest, AnotherReaderSeesAnEntryAddedAndEditedThroughTheScreens) {
    open_with({});
    // The first keys answer the question about the missing entry and type its text. After Ctrl-W a
    // single F2 is enough for r, c and t, because the menu returns after each tool.
    keys(cat({{'Y', K_ENTER}, keys_of("Line one"), {K_ENTER}, keys_of("Line two"), {K_CTRL_W},
              {K_F2, 'r'}, retype("4", 2), retype("20", 2), retype("6", 2), retype("70", 2),
              {'c', K_DOWN, K_DOWN, K_ENTER, K_DOWN, K_DOWN, K_DOWN, K_ENTER, 'Y', K_ENTER},
              {'t'}, retype("Phone help", 25), {'e', K_ESC}}));
    kx::show_help(42);
    // The table is closed before Python opens the files, so the other reader works on a finished
    // pair and not on one still in use.
    kx::help_close();
    // This needs /usr/bin/python3 with the dbf package installed; without them the error text
    // fails the comparison.
    std::string out = run_python(R"(
import sys, dbf
t = dbf.Table(sys.argv[1], codepage='cp437')
t.open()
print(len(t))
for r in t:
    print([r.help_id, r.urow, r.lrow, r.lcol, r.rcol, r.bordercol, r.fillcol, r.shadow,
           r.border, r.title.strip(), r.disp_sw, r.contents])
)",
                                 host("comm/MIRDALUS.DBF").string());
    // The border is stored as eight code page 437 bytes, clockwise from the upper left corner, and
    // Python decodes them to Unicode: 0xC9 becomes U+2554. Both colours are 25, which is 0x19, and
    // the new entry's shadow of 6 was switched off to 0.
    EXPECT_EQ(out,
              "1\n[42, 4, 20, 6, 70, 25, 25, 0, '\u2554\u2550\u2557\u2551\u255d\u2550\u255a\u2551', "
              "'Phone help', 'E', 'Line one\\r\\nLine two\\r\\n']\n");
}

TEST_F(HelpTest, APairWrittenByAnotherProgramShows) {
    std::string out = run_python(R"(
import sys, dbf
t = dbf.Table(sys.argv[1],
    'help_id N(5,0); urow N(2,0); lrow N(2,0); lcol N(3,0); rcol N(3,0); bordercol N(3,0); '
    'fillcol N(3,0); shadow N(2,0); border C(8); title C(25); disp_sw C(1); contents M',
    dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append((7, 3, 9, 20, 70, 30, 31, 0, 'single', 'Outside', 'E', 'From python\r\nsecond line\r\n'))
t.close()
print('ok')
)",
                                 host("comm/MIRDALUS.DBF").string());
    // Stop here if the script failed, since help_open would otherwise start a new, empty file and
    // the later checks would mislead.
    ASSERT_EQ(out, "ok\n");
    kx::help_open();
    ASSERT_NE(kx::help::state().table, nullptr);
    keys({K_ESC});
    kx::show_help(7);
    const auto& s = shots().at(0);
    EXPECT_EQ(s.text(20, 3, 1), "\xDA");  // the word single became the single frame
    EXPECT_EQ(s.text(70, 9, 1), "\xD9");
    // The id stands two columns right of the left edge, 20 + 2 = 22, while text starts one column
    // and one row inside the frame, at 21 and 4.
    EXPECT_EQ(s.text(22, 3, 1), "7");
    EXPECT_NE(s.row_text(3).find(" Outside "), std::string::npos);
    EXPECT_EQ(s.text(21, 4, 11), "From python");
    EXPECT_EQ(s.text(21, 5, 11), "second line");
    EXPECT_EQ(s.attr(21, 4), 31);
    // Showing the entry rewrote the word in the record as the eight frame characters, so the
    // correction also reaches files made elsewhere.
    EXPECT_EQ(record(1).get("border"), std::string(rt::kSingleLine));
}

}  // namespace
}  // namespace helptest
