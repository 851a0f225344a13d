// The help database and the help window: opening, the record rules, drawing and the
// display loop with its view, browse and edit modes.
#include "tests/help/help_fixture.h"

namespace helptest {
namespace {

using namespace rt;

// Copies as std::string, so comparisons look at the characters and substr can pick out a corner.
const std::string kDouble(rt::kDoubleLine), kSingle(rt::kSingleLine);

// ---- Opening ----

TEST_F(HelpTest, AnEmptyNameEndsTheProgramWith123) {
    // The message waits for a key before the program ends, so one has to be supplied.
    keys({K_ESC});
    try {
        // Blanks alone are trimmed to nothing, which is why the message shows an empty pair of
        // brackets.
        kx::help_open("   ");
        FAIL() << "the program went on";
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.code, 123);
    }
    // A single snapshot means that a single key was read: the program ended directly after the
    // message.
    ASSERT_EQ(shots().size(), 1u);
    EXPECT_NE(shots()[0].row_text(12).find("[] is an illegal help file name.Tap ESCape"),
              std::string::npos);
}

TEST_F(HelpTest, TheDirectoryIsTheCurrentOneWhenThePairIsThereElseHome) {
    // expect_path is the DOS path that help_open settles on, and new_file_message tells whether
    // the pair had to be created. The home pair exists in the fourth case too, which shows that it
    // is not used once a table is found in the current directory.
    struct Case {
        const char* name;
        bool dbf_in_work, dbt_in_work, pair_in_home;
        const char* expect_path;
        bool new_file_message;
    } cases[] = {
        {"pair in the current directory", true, true, true, "C:\\WORK\\MIRDALUS.DBF", false},
        {"pair only at home", false, false, true, "C:\\COMM\\MIRDALUS.DBF", false},
        {"nothing anywhere: created at home", false, false, false, "C:\\COMM\\MIRDALUS.DBF", true},
        // The table decides the directory; its missing memo file gets the pair made anew there.
        {"table without memo in the current directory", true, false, true, "C:\\WORK\\MIRDALUS.DBF", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(host("work"));
        fs::remove_all(host("comm"));
        fs::create_directories(host("work"));
        fs::create_directories(host("comm"));
        Row home_row;
        home_row.id = 5;
        Row work_row;
        work_row.id = 6;
        if (c.pair_in_home) make_db("comm", {home_row});
        if (c.dbf_in_work) make_db("work", {work_row});
        // make_db writes both files, so the memo file is deleted afterwards to get a table on its
        // own.
        if (c.dbf_in_work && !c.dbt_in_work) fs::remove(host("work/MIRDALUS.DBT"));
        // The folder was deleted and made again in this round, so it has to be entered anew even
        // if the process was already in its predecessor.
        cd("work");
        // Needed only in the cases that show the message; in the others no key is read and the Esc
        // stays unused.
        keys({K_ESC});
        // The name is given with blanks and in lower case, and still has to lead to MIRDALUS.DBF.
        kx::help_open(" mirdalus ");
        EXPECT_EQ(kx::help::state().dbf_path, c.expect_path);
        ASSERT_NE(kx::help::state().table, nullptr);
        EXPECT_EQ(shot_with("Started a new help file.  Tap ESCape to continue") != nullptr,
                  c.new_file_message);
        if (c.new_file_message) {
            // In the fourth case the table did hold a row, so a count of 0 shows that it was
            // replaced by an empty one and not repaired.
            EXPECT_EQ(table().record_count(), 0u);
        } else {
            EXPECT_EQ(table().record_count(), 1u);
        }
        kx::help_close();
    }
    // The last case leaves its files in place, so this checks that the missing memo file was
    // really created in the current directory.
    EXPECT_TRUE(fs::exists(host("work/MIRDALUS.DBT")));
}

// ---- Loading and normalising ----

TEST_F(HelpTest, OutOfRangeValuesAreCorrectedAndWrittenBack) {
    // A lower row less than two below the upper row becomes 24: 6 is below 5 + 2. A right column
    // less than ten beyond the left one becomes 79: 19 is below 10 + 10. Values off the screen are
    // not all wrong, as a right column of 95 is kept while 136 is replaced. An unusable upper row
    // or left column becomes 0.
    struct Case {
        Row in;
        int urow, lrow, lcol, rcol;
    } cases[] = {
        {{.urow = 61, .lrow = 12}, 0, 24, 10, 70},  // lrow is tested against 61 + 2
        {{.urow = -1}, 0, 12, 10, 70},
        {{.urow = 5, .lrow = 6}, 5, 24, 10, 70},
        {{.lrow = 51}, 2, 24, 10, 70},
        {{.lcol = 10, .rcol = 19}, 2, 12, 10, 79},
        {{.lcol = 81, .rcol = 95}, 2, 12, 0, 95},
        {{.rcol = 136}, 2, 12, 10, 79},
        {{.urow = 4, .lrow = 24, .lcol = 0, .rcol = 79}, 4, 24, 0, 79},
        // The corrected bottom row would lie above the top row: the window starts at row 0.
        {{.urow = 30, .lrow = 10}, 0, 24, 10, 70},
        {{.lcol = 75, .rcol = 20}, 2, 12, 0, 79},
    };
    std::vector<Row> rows;
    for (size_t i = 0; i < std::size(cases); ++i) {
        Row r = cases[i].in;
        // Ids run in step with the record numbers, so i + 1 serves both as the argument of
        // show_help and as the row for num.
        r.id = static_cast<int>(i + 1);
        rows.push_back(r);
    }
    open_with(rows);
    for (size_t i = 0; i < std::size(cases); ++i) {
        keys({K_ESC});
        // The correction happens when an entry is shown, so each one is opened and closed once
        // before its record is read.
        kx::show_help(static_cast<int>(i + 1));
        const Case& c = cases[i];
        EXPECT_EQ(num(i + 1, "urow"), c.urow) << i;
        EXPECT_EQ(num(i + 1, "lrow"), c.lrow) << i;
        EXPECT_EQ(num(i + 1, "lcol"), c.lcol) << i;
        EXPECT_EQ(num(i + 1, "rcol"), c.rcol) << i;
    }
}

TEST_F(HelpTest, FrameShadowAndTitleRules) {
    // The words double and single select a frame in upper or lower case. Other text counts as a
    // frame only if it fills all eight places, and it is then stored in capitals; shorter text
    // gives the double frame. A shadow outside 0 to 15 becomes 0: 16 and -1 go, 15 stays. A title
    // starting with a digit or a # is blanked.
    struct Case {
        std::string border;
        std::string frame;
        int shadow, shadow_after;
        std::string title, title_after;
    } cases[] = {
        {"double", kDouble, 16, 0, "Help", "Help"},
        {"Single", kSingle, -1, 0, "1st try", ""},  // stored as a single blank
        {"ab cd", kDouble, 15, 15, "A", "A"},
        {"  abcde", kDouble, 6, 6, "  Spaced  ", "  Spaced"},  // not written back
        {"+-+|+-+|", "+-+|+-+|", 0, 0, "", ""},
        {"abcdefgh", "ABCDEFGH", 0, 0, "#x", ""},
    };
    std::vector<Row> rows;
    for (size_t i = 0; i < std::size(cases); ++i)
        rows.push_back({.id = static_cast<int>(i + 1), .shadow = cases[i].shadow,
                        .border = cases[i].border, .title = cases[i].title});
    open_with(rows);
    for (size_t i = 0; i < std::size(cases); ++i) {
        keys({K_ESC});
        kx::show_help(static_cast<int>(i + 1));
        const Case& c = cases[i];
        rt::dbf::Table& t = record(i + 1);
        EXPECT_EQ(t.get("border"), c.frame) << i;
        EXPECT_EQ(t.get_int("shadow"), c.shadow_after) << i;
        EXPECT_EQ(t.get_trimmed("title"), c.title_after) << i;
        // The frame is drawn with what the record now holds.
        EXPECT_EQ(shots()[0].text(10, 2, 1), c.frame.substr(0, 1)) << i;
    }
    record(2);
    // get returns the field at its full width of 25, unlike get_trimmed, so a blanked title reads
    // as 25 spaces.
    EXPECT_EQ(table().get("title"), std::string(25, ' '));
}

// ---- Drawing ----

TEST_F(HelpTest, TheWindowAsDrawn) {
    Row r{.id = 321, .urow = 2, .lrow = 12, .lcol = 10, .rcol = 70, .bordercol = 30,
          .fillcol = 31, .shadow = 6, .title = "Title", .text = "Hello there\r\nsecond\r\n"};
    open_with({r});
    // Ends in column 9, directly left of the window, so it stays visible and also serves in the
    // comparison after closing.
    screen().write_at(0, 3, "underneath");
    // A marked cell just outside the right edge, where the shadow will fall. Its attribute 0x1E
    // differs from the darkened one.
    screen().put(71, 3, {'Z', 0x1E});
    std::vector<std::string> before_;
    for (int row = 0; row < kRows; ++row) before_.push_back(screen().row_text(row));
    keys({K_ESC});
    kx::show_help(321);
    const auto& s = shots().at(0);
    EXPECT_EQ(s.text(10, 2, 1), "\xC9");
    EXPECT_EQ(s.attr(10, 2), 30);
    EXPECT_EQ(s.text(12, 2, 3), "321");  // half width 30
    // " Title " from column lcol + half - len / 2 - 1 = 37.
    EXPECT_EQ(s.text(37, 2, 7), " Title ");
    EXPECT_EQ(s.attr(38, 2), 30);
    EXPECT_EQ(s.text(11, 3, 11), "Hello there");
    EXPECT_EQ(s.attr(11, 3), 31);
    EXPECT_EQ(s.text(11, 4, 6), "second");
    // The shadow: one cell right of the box and one row below, darkened.
    EXPECT_EQ(s.text(71, 3, 1), "Z");
    // The shadow recolours the cell from 0x1E to 0x06 and leaves the Z readable.
    EXPECT_EQ(s.attr(71, 3), 0x06);
    EXPECT_EQ(s.text(5, 24, 28), " ESCape returns  F2 changes ");
    EXPECT_FALSE(s.cursor_visible);
    // Afterwards the screen is as it was.
    EXPECT_EQ(screen().row_text(3), before_[3]);
    // Row 24 lies outside the window but carried its status line, so it has to be restored as
    // well.
    EXPECT_EQ(screen().row_text(24), before_[24]);
}

TEST_F(HelpTest, TextAreaIdAndColoursByWindowAndDisplay) {
    const std::string wide(100, 'x');
    // Thirty lines of 100 characters overfill each window below, so the last x to the right and at
    // the bottom marks the edge of the text area.
    std::string text;
    for (int i = 0; i < 30; ++i) text += wide + "\r\n";
    // The default window has rows 2 to 12, so without a shadow the text ends at row 11 and column
    // 69. A drawn shadow takes one more row and column, giving 10 and 68. Half the width decides
    // about the id: (55 - 10) / 2 is 22 and hides it, (56 - 10) / 2 is 23 and shows it.
    struct Case {
        const char* name;
        Row row;
        bool colour;
        int last_row, last_col;  // of the text area
        bool id_shown;
        int frame_attr, fill_attr;
    } cases[] = {
        {"shadow on a colour display", {.lcol = 10, .rcol = 70, .shadow = 6}, true, 10, 68, true, 30, 31},
        {"no shadow", {.lcol = 10, .rcol = 70, .shadow = 0}, true, 11, 69, true, 30, 31},
        {"monochrome: attribute 7, no shadow", {.lcol = 10, .rcol = 70, .shadow = 6}, false, 11, 69, true, 7, 7},
        {"half width 22: no id", {.lcol = 10, .rcol = 55}, true, 11, 54, false, 30, 31},
        {"half width 23: id", {.lcol = 10, .rcol = 56}, true, 11, 55, true, 30, 31},
        {"colours out of range", {.bordercol = 126, .fillcol = -1}, true, 11, 69, true, 0x19, 0x19},
        {"clipped at the screen", {.urow = 20, .lrow = 40, .lcol = 60, .rcol = 120}, true, 24, 79, true, 30, 31},
    };
    std::vector<Row> rows;
    for (size_t i = 0; i < std::size(cases); ++i) {
        Row r = cases[i].row;
        // Ids start at 7 while records start at 1, so here id and record number differ. From the
        // fourth case on the id has two digits.
        r.id = static_cast<int>(i + 7);
        r.text = text;
        rows.push_back(r);
    }
    open_with(rows);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        keys({K_ESC}, c.colour);
        // The colours are set again after the console has been replaced, because the monochrome
        // case expects attribute 7 throughout.
        kx::colour_defaults();
        kx::show_help(static_cast<int>(i + 7));
        const auto& s = shots().at(0);
        const Row& r = c.row;
        EXPECT_EQ(s.text(r.lcol + 1, r.urow + 1, 1), "x");
        EXPECT_EQ(s.text(c.last_col, c.last_row, 1), "x");
        // The clipped window reaches column 79 and row 24, so there is no next cell to test; the
        // same holds for the row check below.
        if (c.last_col + 1 < kCols) {
            EXPECT_NE(s.text(c.last_col + 1, c.last_row, 1), "x");
        }
        if (c.last_row + 1 < kRows) {
            EXPECT_NE(s.text(c.last_col, c.last_row + 1, 1), "x");
        }
        std::string id = std::to_string(i + 7);
        // Compares the outcome with the expectation, so the case without an id also verifies that
        // its digits are absent.
        EXPECT_EQ(s.text(r.lcol + 2, r.urow, static_cast<int>(id.size())) == id, c.id_shown);
        EXPECT_EQ(s.attr(r.lcol, r.urow), c.frame_attr);
        EXPECT_EQ(s.attr(r.lcol + 1, r.urow + 1), c.fill_attr);
        if (!c.colour) {
            // Column 71, row 5 is where the shadow would fall. It is looked at because this record
            // does ask for a shadow of 6.
            EXPECT_EQ(s.attr(r.rcol + 1, r.urow + 3), 7);  // no shadow cell
            EXPECT_EQ(s.attr(5, 24), 7);
        }
    }
    // The out-of-range colour stays in the record.
    EXPECT_EQ(num(6, "bordercol"), 126);
    // Colours are replaced by 0x19 for drawing only, unlike the window limits, which are written
    // back.
    EXPECT_EQ(num(6, "fillcol"), -1);
}

TEST_F(HelpTest, AOneLetterTitleIsKeptButNotDrawn) {
    open_with({{.id = 4, .title = "Q"}});
    keys({K_ESC});
    kx::show_help(4);
    // Titles are drawn with a blank on each side, so this pattern would be found if the letter
    // were drawn.
    EXPECT_EQ(shots().at(0).row_text(2).find(" Q "), std::string::npos);
    EXPECT_EQ(record(1).get_trimmed("title"), "Q");
}

// ---- Lookup and the display loop ----

TEST_F(HelpTest, TwoRecordsWithOneIdShowTheFirst) {
    // The row with id 2 comes first so that the match is not simply the first record of the table.
    open_with({{.id = 2, .text = "other\r\n"}, {.id = 9, .text = "first nine\r\n"},
               {.id = 9, .text = "second nine\r\n"}});
    keys({K_ESC});
    kx::show_help(9);
    EXPECT_EQ(shots().at(0).text(11, 3, 10), "first nine");
    EXPECT_EQ(table().recno(), 2u);  // the current record stays where the lookup left it
}

TEST_F(HelpTest, ViewWaitsForAKeyRedrawsOnOthersAndClosesOnEsc) {
    open_with({{.id = 3, .text = "text\r\n"}});
    screen().set_cursor(33, 17);
    screen().cursor_off();
    // Unusual values for cursor and last key are set beforehand, so that restoring them can be
    // told apart from resetting them.
    set_last_key(K_F1);
    keys({'x', K_DOWN, K_ESC});
    kx::show_help(3);
    // One snapshot per key read: the first drawing and one redraw each after x and Down. Esc ends
    // the loop without another.
    ASSERT_EQ(shots().size(), 3u);
    for (const auto& s : shots()) EXPECT_EQ(s.text(11, 3, 4), "text");
    EXPECT_EQ(screen().text(11, 3, 4), "    ");
    // The caller gets its cursor, colours and last key back.
    EXPECT_EQ(screen().cursor_col(), 33);
    EXPECT_EQ(screen().cursor_row(), 17);
    EXPECT_FALSE(screen().cursor_visible());
    EXPECT_EQ(last_key(), K_F1);
    EXPECT_EQ(screen().stack_depth(), 0u);
}

// Yes appends a record with default values and goes straight into the editor. Ctrl-W saves and
// returns to the view, which the final Esc closes.
TEST_F(HelpTest, AMissingEntryIsAddedOnYesAndEditedAtOnce) {
    open_with({});
    keys(cat({{'y', K_ENTER}, keys_of("Hello"), {K_ENTER}, keys_of("world"), {K_CTRL_W, K_ESC}}));
    kx::show_help(50);
    const auto* q = shot_with("There is no help for this entry, add some? [Y/N] ");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->text(18, 12, 49), "There is no help for this entry, add some? [Y/N] ");
    EXPECT_EQ(q->attr(18, 12), kx::colour(kx::C_WARNINGS));
    EXPECT_EQ(q->text(10, 11, 1), "\xC9");
    // Edit mode: the status line and the word EDITING in the warning colour.
    const auto* e = shot_with(" EDITING  ESCape returns   Cntrl-W saves    F2 for changes after saving ");
    ASSERT_NE(e, nullptr);
    // The word with its blanks fills columns 5 to 13, so 13 is the last cell in the warning colour
    // and 14 the first one without it.
    EXPECT_EQ(e->attr(5, 24), kx::colour(kx::C_WARNINGS));
    EXPECT_EQ(e->attr(13, 24), kx::colour(kx::C_WARNINGS));
    EXPECT_NE(e->attr(14, 24), kx::colour(kx::C_WARNINGS));
    EXPECT_TRUE(e->cursor_visible);
    // After Ctrl-W the entry is shown again in view mode.
    EXPECT_EQ(shots().back().text(3, 12, 5), "Hello");
    EXPECT_EQ(shots().back().text(3, 13, 5), "world");
    EXPECT_EQ(shots().back().text(5, 24, 28), " ESCape returns  F2 changes ");

    ASSERT_EQ(table().record_count(), 1u);
    rt::dbf::Table& t = record(1);
    EXPECT_EQ(t.get_int("help_id"), 50);
    EXPECT_EQ(t.get_int("urow"), 11);
    EXPECT_EQ(t.get_int("lrow"), 23);
    EXPECT_EQ(t.get_int("lcol"), 2);
    EXPECT_EQ(t.get_int("rcol"), 78);
    EXPECT_EQ(t.get_int("bordercol"), 0x24);
    EXPECT_EQ(t.get_int("fillcol"), 0x24);
    EXPECT_EQ(t.get_int("shadow"), 6);
    EXPECT_EQ(t.get("border"), kDouble);
    EXPECT_EQ(t.get_trimmed("title"), "Help");
    EXPECT_EQ(t.get("disp_sw"), "E");
    // No Enter was typed after world; saving supplies the line break at the end.
    EXPECT_EQ(t.get("contents"), "Hello\r\nworld\r\n");
}

TEST_F(HelpTest, NoAddsNothingAndTheAnswerIsKept) {
    open_with({});
    keys({'n', K_ENTER});
    kx::show_help(8);
    EXPECT_EQ(table().record_count(), 0u);
    // The field starts from the last answer.
    keys({K_ENTER});
    kx::show_help(8);
    // The question starts at column 18 and is 49 characters long, so the answer field stands at
    // column 67.
    EXPECT_EQ(shots().at(0).text(67, 12, 1), "N");
    EXPECT_EQ(table().record_count(), 0u);
    // An id of 0 gets the new record's number.
    keys({'Y', K_ENTER, K_ESC});
    kx::show_help(0);
    // The table is still empty at this point, so the added record is number 1 and takes 1 as its
    // id. It stays in the table although the editor was left with Esc and without text.
    EXPECT_EQ(record(1).get_int("help_id"), 1);
}

TEST_F(HelpTest, EscInTheEditorClosesTheWindowWithoutSaving) {
    open_with({{.id = 3, .text = "old\r\n"}});
    // A picks Add/edit and the text goes in front of the old line. The Y after Esc is read as
    // well, before the window closes without saving.
    keys(cat({{K_F2, 'a'}, keys_of("new "), {K_ESC, 'Y'}}));
    kx::show_help(3);
    EXPECT_EQ(record(1).get("contents"), "old\r\n");
    EXPECT_EQ(screen().stack_depth(), 0u);
    EXPECT_EQ(con_->keys_left(), 0u);
}

TEST_F(HelpTest, BrowseShowsTheTextThenABlankLineAndTheEndMarker) {
    std::string text;
    for (int i = 1; i <= 12; ++i) text += "line " + std::to_string(i) + " " + std::string(80, '-') + "\r\n";
    open_with({{.id = 1, .urow = 2, .lrow = 12, .lcol = 10, .rcol = 70, .sw = "b", .text = text},
               {.id = 2, .sw = "B", .text = ""}});
    keys({K_PGDN, K_END, K_ESC});
    kx::show_help(1);
    const auto& first = shots().at(0);
    EXPECT_EQ(first.text(11, 3, 6), "line 1");
    EXPECT_EQ(first.text(69, 3, 1), " ");  // lines are cut one short of the text area
    EXPECT_EQ(first.text(5, 24, 21), "Press ESCape to Quit ");
    EXPECT_NE(first.row_text(24).find("  Use PgDn, PgUp, the arrow keys, and   F2 changes. "),
              std::string::npos);
    // Snapshot 0 is the first page, 1 follows PgDn and 2 follows End.
    const auto& last = shots().at(2);
    // The marker takes 13 characters, and the notice behind it is padded with blanks to the 58
    // columns of a browsed line.
    EXPECT_EQ(last.text(11, 11, 58), std::string(" *** End *** ") + kx::kNoticeLine +
                                         std::string(58 - 13 - std::string(kx::kNoticeLine).size(), ' '));
    EXPECT_EQ(last.text(11, 10, 3), "   ");
    EXPECT_EQ(last.text(11, 9, 7), "line 12");

    keys({K_ESC});
    kx::show_help(2);
    // An empty text still gets the blank line in row 3, so the marker stands in row 4 with nothing
    // below it.
    EXPECT_EQ(shots().at(0).text(11, 3, 2), "  ");
    EXPECT_NE(shots().at(0).row_text(4).find("*** End ***"), std::string::npos);
    EXPECT_EQ(shots().at(0).text(11, 5, 5), "     ");
}

TEST_F(HelpTest, F2InBrowseOpensTheEditorMenu) {
    open_with({{.id = 1, .sw = "B", .text = "a\r\n"}});
    keys({K_DOWN, K_F2, K_ESC});
    kx::show_help(1);
    // Snapshot 2 follows Down and F2. Exit stands in row 2 and Low edit in row 8, and a single Esc
    // then closes both the menu and the browse window.
    const auto& menu = shots().at(2);
    EXPECT_EQ(menu.text(3, 2, 9), "Exit     ");
    EXPECT_EQ(menu.text(3, 8, 9), "Low edit ");
    EXPECT_EQ(screen().stack_depth(), 0u);
}

TEST_F(HelpTest, AViewOnlyEntryRefusesChanges) {
    open_with({{.id = 26, .sw = "V", .text = "About\r\n"}});
    // The box is left with x although it asks for ESCape: another key will do, and it does not
    // close the help window.
    keys({K_F2, 'x', K_ESC});
    kx::show_help(26);
    const auto* box = shot_with("You may not change this help entry. Tap ESCape to continue ");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(shots().at(2).text(11, 3, 5), "About");  // back on view after the box
    EXPECT_EQ(shot_with("Add/edit "), nullptr);
}

// help_open is not called here and SetUp has closed the help, so show_help finds no table and must
// report that without using it.
TEST_F(HelpTest, WithoutADatabaseShowHelpSaysSo) {
    keys({K_ESC});
    kx::show_help(3);
    EXPECT_NE(shot_with("Unable to open help window. Tap ESCape to continue "), nullptr);
}

TEST_F(HelpTest, F1InAnInputLineShowsTheHelpOfItsContext) {
    open_with({{.id = 18, .text = "mask help\r\n"}});
    keys(cat({keys_of("ab"), {K_F1, K_ESC}, keys_of("c"), {K_ENTER}}));
    // The context is the id of the entry that F1 brings up, hence the 18 in the row above.
    kx::set_help_context(18);
    screen().set_cursor(5, 20);
    std::string value(10, ' ');
    read_field(value, 10, "");
    // The context is global and has to go back to 0, or input fields in later tests would ask for
    // entry 18.
    kx::set_help_context(0);
    // F1 and Esc leave no trace in the value, and typing goes on where it stopped; the seven
    // remaining places keep their blanks.
    EXPECT_EQ(value, "abc       ");
    // Snapshots 0 to 2 belong to a, b and F1, so number 3 shows the help window and number 4 the
    // field again.
    EXPECT_EQ(shots().at(3).text(11, 3, 9), "mask help");
    EXPECT_EQ(shots().at(4).text(5, 20, 3), "ab ");  // the field is back, cursor where it was
    // The field starts in column 5 and two letters were typed, so the cursor returns to column 7.
    EXPECT_EQ(shots().at(4).cursor_col, 7);
    EXPECT_EQ(kx::help_context(), 0);
}

}  // namespace
}  // namespace helptest
