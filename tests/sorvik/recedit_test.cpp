// The record editor and the listing on a headless console, over a small table.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "runtime/console/console.h"
#include "runtime/dbf/dbf.h"
#include "runtime/dosfs/dosfs.h"
#include "runtime/keys/keys.h"
#include "runtime/recedit/recedit.h"
#include "runtime/screen/screen.h"

namespace {

namespace fs = std::filesystem;
using rt::dbf::Table;

// Queues key codes in a headless console, lets the record editor or the listing consume them, then
// checks the console's snapshots, the screen and the table. SetUp makes a fresh three-record table
// in a temporary directory mapped as drive C. A test first calls keys(), which installs the
// console and sets con, then moves the table to its starting record and calls the code under test.
// The last test checks how memo text is split and joined and needs no fixture.
class RecEdit : public ::testing::Test {
protected:
    std::string root;
    std::unique_ptr<Table> t;
    // Not owned: keys() hands the console to rt::set_console and keeps this pointer for reading
    // the snapshots. It is null until keys() has run.
    rt::HeadlessConsole* con = nullptr;

    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/recedit_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = fs::canonical(tmpl).string();
        setenv("KORVANEX_DRIVES", ("C=" + root).c_str(), 1);
        ASSERT_EQ(::chdir(root.c_str()), 0);
        setenv("PWD", root.c_str(), 1);
        // The drive variable, the current directory and PWD are in place before the reset, and the
        // C: path below is used only after it.
        rt::dos::reset_drives();
        std::string err;
        t = Table::create("C:\\PEOPLE.DBF",
                          {{"name", 'C', 20, 0}, {"age", 'N', 5, 1}, {"born", 'D', 8, 0},
                           {"member", 'L', 1, 0}, {"notes", 'M', 10, 0}},
                          &err);
        ASSERT_TRUE(t) << err;
        const char* names[] = {"ANN", "BOB", "CID"};
        for (const char* n : names) {
            ASSERT_TRUE(t->append_blank());
            ASSERT_TRUE(t->put("name", n));
            ASSERT_TRUE(t->put("age", "30"));
            ASSERT_TRUE(t->put("born", "19640229"));
            ASSERT_TRUE(t->put("member", "T"));
            ASSERT_TRUE(t->put("notes", std::string("first line of ") + n + "\r\nsecond\r\n"));
        }
        rt::screen().reset();
    }
    void TearDown() override {
        // The table is let go before the directory holding its files is removed.
        t.reset();
        ::chdir("/");
        fs::remove_all(root);
        unsetenv("KORVANEX_DRIVES");
        rt::dos::reset_drives();
    }
    void keys(std::vector<int> k) {
        auto c = std::make_unique<rt::HeadlessConsole>(std::move(k));
        con = c.get();
        rt::set_console(std::move(c));
    }
    // Del clears the value whether the input line types over or inserts.
    static std::vector<int> retype(const std::string& text, int width) {
        // One Del per column of the field, so that even a value filling the whole width is gone
        // before the new text arrives.
        std::vector<int> k(width, rt::K_DEL);
        // The cast keeps bytes from 0x80 up positive where char is signed; they would otherwise
        // become negative key codes.
        for (char c : text) k.push_back(static_cast<unsigned char>(c));
        k.push_back(rt::K_ENTER);
        return k;
    }
    static std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
        std::vector<int> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    // Leaves the table on rec, so the plain t->get calls that follow it in the tests read the same
    // record.
    std::string field_at(uint32_t rec, const char* f) {
        t->go(rec);
        return t->get_trimmed(f);
    }
};

TEST_F(RecEdit, AnEmptyTableShowsItsFieldsAndNoRecord) {
    ASSERT_TRUE(t->zap());
    keys({rt::K_PGDN, rt::K_ESC});
    rt::edit_records(*t);
    const auto& snaps = con->snapshots();
    ASSERT_FALSE(snaps.empty());
    EXPECT_NE(snaps[0].row_text(0).find("No records"), std::string::npos) << snaps[0].row_text(0);
    EXPECT_EQ(snaps[0].row_text(0).find("Record 1 of 0"), std::string::npos);
    EXPECT_EQ(snaps[0].text(1, 2, 4), "NAME");
    EXPECT_EQ(t->record_count(), 0u);
}

TEST_F(RecEdit, FormShowsEveryFieldAndPagesThroughRecords) {
    keys({rt::K_PGDN, rt::K_PGDN, rt::K_PGDN, rt::K_PGUP, rt::K_ESC});
    // SetUp leaves the table on the record it appended last, so the starting record is set here.
    t->go_top();
    rt::edit_records(*t);
    const auto& snaps = con->snapshots();
    // One snapshot per key: snaps[0] is the form before the first PgDn, and snaps[n] shows the
    // effect of the first n keys.
    ASSERT_EQ(snaps.size(), 5u);
    EXPECT_NE(snaps[0].row_text(0).find("PEOPLE.DBF"), std::string::npos);
    EXPECT_NE(snaps[0].row_text(0).find("Record 1 of 3"), std::string::npos);
    EXPECT_EQ(snaps[0].text(1, 2, 4), "NAME");
    EXPECT_EQ(snaps[0].text(13, 2, 3), "ANN");
    EXPECT_EQ(snaps[0].text(1, 3, 3), "AGE");
    EXPECT_EQ(snaps[0].text(13, 3, 4), "30.0");
    EXPECT_EQ(snaps[0].text(13, 4, 10), "02/29/1964");
    EXPECT_EQ(snaps[0].text(13, 5, 1), "T");
    EXPECT_EQ(snaps[0].text(13, 6, 17), "first line of ANN");
    EXPECT_NE(snaps[0].attr(13, 2), snaps[0].attr(13, 3));  // the bar is on the first field
    EXPECT_NE(snaps[1].row_text(0).find("Record 2 of 3"), std::string::npos);
    EXPECT_NE(snaps[2].row_text(0).find("Record 3 of 3"), std::string::npos);
    EXPECT_NE(snaps[3].row_text(0).find("Record 3 of 3"), std::string::npos);  // stays on the last
    EXPECT_NE(snaps[4].row_text(0).find("Record 2 of 3"), std::string::npos);
    EXPECT_FALSE(snaps[0].row_text(24).find("Esc") == std::string::npos);
}

TEST_F(RecEdit, EditsAreWrittenByType) {
    // Enter opens the field under the bar and the Enter at the end of retype() stores it. The bar
    // stays where it was, so a Down comes before the next field.
    keys(join({{rt::K_PGDN, rt::K_ENTER}, retype("BOBBY", 20),
               {rt::K_DOWN, rt::K_ENTER}, retype("-4.26", 5),
               {rt::K_DOWN, rt::K_ENTER}, retype("06/16/94", 10),
               {rt::K_DOWN, rt::K_ENTER}, retype("f", 1),
               {rt::K_ESC}}));
    t->go_top();
    rt::edit_records(*t);
    EXPECT_EQ(field_at(2, "name"), "BOBBY");
    // With one decimal, -4.26 is rounded to -4.3 and right-aligned in the five columns.
    EXPECT_EQ(t->get("age"), " -4.3");
    EXPECT_EQ(t->get("born"), "19940616");
    EXPECT_EQ(t->get("member"), "F");
    EXPECT_EQ(field_at(1, "name"), "ANN");
    EXPECT_EQ(field_at(3, "name"), "CID");
}

TEST_F(RecEdit, BadValuesAreRefusedAndEscKeepsTheOld) {
    // A refused value leaves the input line open, so the Esc after it closes the line and not the
    // editor. The next Down therefore goes from age to born, and the two Ups return to name. There
    // the typed Z is dropped by Esc, and the last Esc leaves the form.
    keys(join({{rt::K_DOWN, rt::K_ENTER}, retype("4x", 5), {rt::K_ESC},
               {rt::K_DOWN, rt::K_ENTER}, retype("02/30/94", 10), {rt::K_ESC},
               {rt::K_UP, rt::K_UP, rt::K_ENTER}, std::vector<int>{'Z', rt::K_ESC},
               {rt::K_ESC}}));
    t->go_top();
    rt::edit_records(*t);
    EXPECT_EQ(field_at(1, "age"), " 30.0");
    EXPECT_EQ(t->get("born"), "19640229");
    EXPECT_EQ(t->get_trimmed("name"), "ANN");
    // At least one bell for each of the two refused values, 4x and February 30.
    EXPECT_GE(rt::screen().bells_rung(), 2);
}

TEST_F(RecEdit, MemoIsEditedAsLines) {
    // End goes to the last field, the memo, and Enter opens it. Down and Enter then open its
    // second line for input.
    std::vector<int> k = {rt::K_END, rt::K_ENTER, rt::K_DOWN, rt::K_ENTER};
    auto line = retype("changed", 80);
    k.insert(k.end(), line.begin(), line.end());
    // Ins adds a line after the current one and opens it at once, so the text follows without
    // another Enter. Ctrl-W then stores the memo.
    k.push_back(rt::K_INS);
    auto added = retype("third", 80);
    k.insert(k.end(), added.begin(), added.end());
    k.push_back(rt::K_CTRL_W);
    // A second visit abandons its change with Esc.
    k.insert(k.end(), {rt::K_ENTER, rt::K_CTRL_Y, rt::K_ESC, rt::K_ESC});
    keys(k);
    t->go_top();
    rt::edit_records(*t);
    EXPECT_EQ(field_at(1, "notes"), "first line of ANN\r\nchanged\r\nthird\r\n");
    EXPECT_EQ(field_at(2, "notes"), "first line of BOB\r\nsecond\r\n");
}

TEST_F(RecEdit, ListingPausesAfterEachScreenful) {
    // Together with the three from SetUp this makes 30 records. N0 is record 4, so N20 is record
    // 24 and N26 is record 30.
    for (int i = 0; i < 27; ++i) {
        ASSERT_TRUE(t->append_blank());
        ASSERT_TRUE(t->put("name", "N" + std::to_string(i)));
    }
    std::vector<std::string> plain;
    t->go_top();
    rt::list_records_plain(*t, [&](const std::string& l) { plain.push_back(l); });
    ASSERT_EQ(plain.size(), 30u);
    EXPECT_EQ(plain[0], "      1  ANN 30.0 02/29/1964 T Memo");
    EXPECT_EQ(plain[29].substr(0, 12), "     30  N26");

    keys({'x'});
    t->go_top();
    rt::list_records(*t);
    ASSERT_EQ(con->snapshots().size(), 1u);  // one pause: 30 records, 24 a screen
    const auto& s = con->snapshots()[0];
    // The prompt takes row 24, which leaves rows 0 to 23 for the first 24 records. After the key
    // the remaining six scroll in, and the last of them ends up on row 24.
    EXPECT_EQ(s.row_text(24).substr(0, 28), "Press any key to continue...");
    EXPECT_EQ(s.row_text(23).substr(0, 12), "     24  N20");
    EXPECT_EQ(rt::screen().row_text(24).substr(0, 12), "     30  N26");
}

}  // namespace

TEST(RecEditMemo, LinesSplitAtEveryLineEndButKeepALone0x8D) {
    struct Case {
        std::string memo;
        std::vector<std::string> lines;
    };
    // A literal is broken after \x8D where a hex digit follows, because the escape would otherwise
    // take in the b as well.
    const Case cases[] = {
        {"", {}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo", {"one", "two"}},
        {"one\rtwo\r\n\r\n", {"one", "two", ""}},
        {"soft\x8D\nreturn", {"soft", "return"}},
        // 0x8D not followed by LF is a letter of the text, not a line end.
        {"a\x8D" "b\r\n\x8D\r\n", {"a\x8D" "b", "\x8D"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rt::memo_lines(c.memo), c.lines) << c.memo;
        // Written back, every line ends with CR LF and nothing but trailing empty lines is lost.
        std::vector<std::string> again = rt::memo_lines(rt::memo_text(c.lines));
        // For the memo with lines one, two and an empty one, the text written back splits into
        // just one and two.
        std::vector<std::string> want = c.lines;
        while (!want.empty() && want.back().empty()) want.pop_back();
        EXPECT_EQ(again, want) << c.memo;
    }
}
