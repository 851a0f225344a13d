/*
 * Exercises Table on real files, comparing what its methods return with the raw bytes on disk. The
 * DbfTest fixture gives each test a fresh directory mapped to drive C:, and its helpers create,
 * reopen, fill and walk tables there. The damage tests take the bytes of a good file, change one
 * thing, write them back and expect either a precise message or a rebuilt index. Index tests also
 * reopen the table and ask index_rebuilt() whether the stored index was accepted. The last tests
 * exchange files with Python's dbf module and are skipped where it is not installed.
 */
#include "runtime/dbf/dbf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "runtime/clock/clock.h"
#include "runtime/dosfs/dosfs.h"

namespace fs = std::filesystem;
using rt::dbf::FieldDef;
using rt::dbf::IndexKey;
using rt::dbf::Table;

namespace {

// A file that cannot be opened gives an empty string, so a missing file shows up as a wrong size
// or content in the caller. Binary mode keeps every byte as it is stored.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file, so a shortened image leaves no old tail behind. The stream closes on
// return, and the data can be reopened at once.
void spill(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << data;
}

// One field of each type. With the delete flag a record takes 1 + 10 + 5 + 7 + 8 + 1 + 10 = 42
// bytes; the memo field holds only a block number, the text itself goes into the .DBT file.
const std::vector<FieldDef> kAllTypes = {
    {"name", 'C', 10, 0}, {"qty", 'N', 5, 0}, {"price", 'N', 7, 2},
    {"when", 'D', 8, 0},  {"ok", 'L', 1, 0},  {"notes", 'M', 10, 0},
};
const std::vector<FieldDef> kDirList = {{"dir_name", 'C', 100, 0}};
const std::vector<FieldDef> kFileList = {
    {"filename", 'C', 100, 0}, {"filesize", 'N', 4, 0}, {"filedate", 'D', 8, 0}, {"selected", 'C', 1, 0}};

class DbfTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() writes the final name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/dbf_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The variable is set before reset_drives(), so that C: leads to this test's directory and
        // not to one that an earlier test has removed.
        setenv("KORVANEX_DRIVES", ("C=" + dir_.string()).c_str(), 1);
        rt::dos::reset_drives();
    }
    // Tables are local to the test bodies, so they are destroyed, and their files closed, before
    // the directory goes.
    void TearDown() override { fs::remove_all(dir_); }

    fs::path host(const std::string& name) const { return dir_ / name; }

    std::unique_ptr<Table> make(const std::string& dos, const std::vector<FieldDef>& f) {
        std::string err;
        auto t = Table::create(dos, f, &err);
        // ASSERT cannot be used in a function that returns a value; a failure is recorded with the
        // table's own message and null is returned.
        EXPECT_TRUE(t) << err;
        return t;
    }
    std::unique_ptr<Table> reopen(const std::string& dos) {
        std::string err;
        auto t = Table::open(dos, &err);
        EXPECT_TRUE(t) << err;
        return t;
    }
    // Appends one record per key into dir_name.
    void add_dirs(Table& t, const std::vector<std::string>& keys) {
        for (const auto& k : keys) {
            ASSERT_TRUE(t.append_blank()) << t.last_error();
            // append_blank() leaves the table on the new record, so put() fills that one. With an
            // index open, this is also what moves the record to its place in the key order.
            ASSERT_TRUE(t.put("dir_name", k)) << t.last_error();
        }
    }
    // The table's records in its current order, as "recno:trimmed key".
    static std::vector<std::string> walk(Table& t, const std::string& field) {
        std::vector<std::string> out;
        // Follows the index if one is in use, otherwise the record numbers, and leaves the table
        // at eof. The record number in each entry tells records with equal keys apart. An empty
        // table gives an empty list.
        for (t.go_top(); !t.eof(); t.skip()) out.push_back(std::to_string(t.recno()) + ":" + t.get_trimmed(field));
        return out;
    }

    fs::path dir_;
};

// --- layout and round trips ------------------------------------------------------------

TEST_F(DbfTest, HeaderLayoutIsDbase3) {
    make("C:\\DIRECTRY.DBF", kDirList)->close();
    make("C:\\FILELIST.DBF", kFileList)->close();
    std::string d = slurp(host("DIRECTRY.DBF"));
    // 32 bytes of header, 32 for the one field, the 0x0D after the fields and the 0x1A that ends
    // the file: 66.
    ASSERT_EQ(d.size(), 66u);  // header + end mark
    EXPECT_EQ(uint8_t(d[0]), 0x03);
    const rt::DosDate today = rt::today();
    EXPECT_EQ(uint8_t(d[1]) + 1900, today.year);
    EXPECT_EQ(uint8_t(d[2]), today.month);
    EXPECT_EQ(uint8_t(d[3]), today.day);
    // Both lengths are stored low byte first. The header length 65 leaves out the file's end mark,
    // and the record length 101 is the 100 wide field plus the delete flag.
    EXPECT_EQ(uint8_t(d[8]) | uint8_t(d[9]) << 8, 65);
    EXPECT_EQ(uint8_t(d[10]) | uint8_t(d[11]) << 8, 101);
    // Names are stored in upper case and filled with zero bytes to 11. The explicit length is
    // needed because the expected string contains zeros itself.
    EXPECT_EQ(d.substr(32, 11), std::string("DIR_NAME\0\0\0", 11));
    EXPECT_EQ(d[43], 'C');
    // A field descriptor keeps its type at offset 11 and its width at offset 16, so for the first
    // field these are bytes 43 and 48.
    EXPECT_EQ(uint8_t(d[48]), 100);
    EXPECT_EQ(d[64], '\x0D');
    EXPECT_EQ(d[65], '\x1A');
    std::string f = slurp(host("FILELIST.DBF"));
    // Four fields give 32 + 4 * 32 + 1 = 161 and 1 + 100 + 4 + 8 + 1 = 114. Without a memo field
    // there must be no .DBT file either.
    EXPECT_EQ(uint8_t(f[8]) | uint8_t(f[9]) << 8, 161);
    EXPECT_EQ(uint8_t(f[10]) | uint8_t(f[11]) << 8, 114);
    EXPECT_FALSE(fs::exists(host("FILELIST.DBT")));

    auto t = make("C:\\HELP.DBF", kAllTypes);
    // A table with a memo field has bit 0x80 added to the version byte 0x03.
    EXPECT_EQ(uint8_t(slurp(host("HELP.DBF"))[0]), 0x83);
    std::string m = slurp(host("HELP.DBT"));
    ASSERT_EQ(m.size(), 512u);
    EXPECT_EQ(m[0], 1);  // next free block
}

TEST_F(DbfTest, EveryTypeRoundTripsAndIsStoredAsDbaseDoes) {
    auto t = make("C:\\ALL.DBF", kAllTypes);
    // At 705 bytes this memo needs two blocks of 512. It takes blocks 1 and 2, which is why the
    // second record's memo number below is 3.
    const std::string long_memo = std::string(700, 'x') + "\r\nend";
    ASSERT_TRUE(t->append_blank());
    EXPECT_TRUE(t->put("NAME", "Alpha"));
    EXPECT_TRUE(t->put("qty", "42"));
    EXPECT_TRUE(t->put("Price", "-3.456"));
    EXPECT_TRUE(t->put("when", "20240229"));
    EXPECT_TRUE(t->put("ok", "y"));
    EXPECT_TRUE(t->put("notes", long_memo));
    ASSERT_TRUE(t->append_blank());
    EXPECT_TRUE(t->put("name", "a much longer name than fits"));
    // The nearest double to 2.675 lies slightly below it, so plain formatting with two decimals
    // would give 2.67. The expected 2.68 requires rounding the decimal value as written.
    EXPECT_TRUE(t->put_number("price", 2.675));
    EXPECT_TRUE(t->put("ok", "f"));
    EXPECT_TRUE(t->put("notes", "short"));
    EXPECT_TRUE(t->set_deleted(true));
    ASSERT_TRUE(t->append_blank());  // left blank
    ASSERT_TRUE(t->close()) << t->last_error();

    std::string raw = slurp(host("ALL.DBF"));
    // The header is 225 bytes and a record 42, so three records and the end mark make a file of
    // 225 + 126 + 1 = 352 bytes.
    const size_t hl = 32 + 6 * 32 + 1, rl = 1 + 10 + 5 + 7 + 8 + 1 + 10;
    ASSERT_EQ(raw.size(), hl + 3 * rl + 1);
    // Text is stored from the left, numbers and memo block numbers from the right. The first byte
    // is the delete flag, a blank here and '*' in the next record. The record left blank is
    // nothing but spaces.
    EXPECT_EQ(raw.substr(hl, rl), " Alpha        42  -3.4620240229T         1");
    EXPECT_EQ(raw.substr(hl + rl, rl), "*a much lon        2.68        F         3");
    EXPECT_EQ(raw.substr(hl + 2 * rl, rl), std::string(rl, ' '));
    EXPECT_EQ(raw.back(), '\x1A');
    EXPECT_EQ(uint8_t(raw[4]), 3);

    t = reopen("c:\\all.dbf");
    ASSERT_EQ(t->record_count(), 3u);
    EXPECT_EQ(t->get("name"), "Alpha     ");
    EXPECT_EQ(t->get_int("qty"), 42);
    EXPECT_DOUBLE_EQ(t->get_number("price"), -3.46);
    EXPECT_EQ(t->get("when"), "20240229");
    EXPECT_TRUE(t->get_bool("ok"));
    EXPECT_EQ(t->get("notes"), long_memo);
    EXPECT_FALSE(t->deleted());
    t->skip();
    EXPECT_EQ(t->get_trimmed("name"), "a much lon");
    EXPECT_EQ(t->get("ok"), "F");
    EXPECT_EQ(t->get("notes"), "short");
    EXPECT_TRUE(t->deleted());
    t->skip();
    EXPECT_EQ(t->get("qty"), "     ");
    EXPECT_EQ(t->get("when"), "        ");
    // The byte on disk is a space, as checked above; get() reports a logical field that was never
    // set as '?'.
    EXPECT_EQ(t->get("ok"), "?");
    EXPECT_EQ(t->get("notes"), "");
    EXPECT_EQ(t->get_number("qty"), 0);
}

TEST_F(DbfTest, PutChecksValuesByType) {
    auto t = make("C:\\V.DBF", {{"n", 'N', 6, 2}, {"i", 'N', 4, 0}, {"d", 'D', 8, 0}, {"l", 'L', 1, 0}});
    ASSERT_TRUE(t->append_blank());
    // Numbers are rounded first and then measured: 999.999 becomes 1000.00, seven characters for a
    // width of 6, and is refused. Halves go away from zero, so -1.005 gives -1.01 and 2.5 gives 3,
    // and -0.001 loses its sign with its last digit. Exponents are not accepted. 1900 is no leap
    // year, being divisible by 100 but not by 400, while 2000 is one.
    struct Case {
        const char* field;
        const char* value;
        bool ok;
        const char* stored;  // what get() gives afterwards
    } cases[] = {
        {"n", "3", true, "  3.00"},      {"n", "-1.005", true, " -1.01"}, {"n", "+.5", true, "  0.50"},
        {"n", "999.999", false, ""},     {"n", "-0.001", true, "  0.00"}, {"n", "12abc", false, ""},
        {"n", "1e3", false, ""},         {"n", "", true, "      "},       {"i", "9999", true, "9999"},
        {"i", "10000", false, ""},       {"i", "0042", true, "  42"},     {"i", "-999", true, "-999"},
        {"i", "2.5", true, "   3"},      {"d", "20230230", false, ""},    {"d", "19000229", false, ""},
        {"d", "20000229", true, "20000229"}, {"d", "2024-01-01", false, ""}, {"d", " ", true, "        "},
        {"l", "t", true, "T"},           {"l", "N", true, "F"},           {"l", "yes", false, ""},
        {"l", "?", true, "?"},
    };
    for (const Case& c : cases) {
        // The cases share one record, so the value to compare with is whatever the last accepted
        // put() on that field left.
        std::string before = t->get(c.field);
        EXPECT_EQ(t->put(c.field, c.value), c.ok) << c.field << " <- \"" << c.value << "\"";
        if (c.ok) {
            EXPECT_EQ(t->get(c.field), c.stored) << c.field << " <- \"" << c.value << "\"";
        } else {
            EXPECT_FALSE(t->last_error().empty());
            EXPECT_EQ(t->get(c.field), before) << "a refused value changed the field";
        }
    }
    EXPECT_FALSE(t->put("nosuch", "1"));
    EXPECT_NE(t->last_error().find("NOSUCH"), std::string::npos);
    EXPECT_FALSE(t->put_number("i", 1e30));
}

TEST_F(DbfTest, CreateRefusesBadDefinitions) {
    // An N field 5 wide with 4 decimals cannot hold a digit, the point and four decimals, which
    // take 6. The last entry shows that names differing only in case count as duplicates.
    const std::vector<std::vector<FieldDef>> bad = {
        {},
        {{"", 'C', 5, 0}},
        {{"elevenchars", 'C', 5, 0}},
        {{"1st", 'C', 5, 0}},
        {{"a b", 'C', 5, 0}},
        {{"x", 'C', 0, 0}},
        {{"x", 'C', 255, 0}},
        {{"x", 'N', 20, 0}},
        {{"x", 'N', 5, 4}},
        {{"x", 'Q', 5, 0}},
        {{"x", 'C', 5, 0}, {"X", 'N', 3, 0}},
    };
    for (const auto& f : bad) {
        std::string err;
        EXPECT_EQ(Table::create("C:\\BAD.DBF", f, &err), nullptr) << (f.empty() ? "" : f[0].name);
        EXPECT_NE(err.find("C:\\BAD.DBF: "), std::string::npos) << err;
    }
    // A refused definition must be caught before the file is made, so nothing is left behind on
    // disk.
    EXPECT_FALSE(fs::exists(host("BAD.DBF")));
}

// --- navigation --------------------------------------------------------------------------

TEST_F(DbfTest, NavigationFollowsDbaseRules) {
    auto t = make("C:\\N.DBF", kDirList);
    EXPECT_TRUE(t->eof());
    EXPECT_TRUE(t->bof());
    // Eof is a position one past the last record, so an empty table stands on record 1, and three
    // records put it on 4. There the fields read as blanks and cannot be written.
    EXPECT_EQ(t->recno(), 1u);
    EXPECT_FALSE(t->put("dir_name", "x")) << "no record to write at eof";
    add_dirs(*t, {"A", "B", "C"});
    t->go_top();
    // Going back from the first record stays on it and sets bof, whereas going past the last moves
    // off the records to eof. From eof, skip(-1) returns to the last record.
    EXPECT_FALSE(t->skip(-1));
    EXPECT_TRUE(t->bof());
    EXPECT_EQ(t->recno(), 1u);
    EXPECT_TRUE(t->skip(2));
    EXPECT_EQ(t->get_trimmed("dir_name"), "C");
    EXPECT_FALSE(t->skip());
    EXPECT_TRUE(t->eof());
    EXPECT_EQ(t->recno(), 4u);
    EXPECT_EQ(t->get("dir_name"), std::string(100, ' '));
    EXPECT_TRUE(t->skip(-1));
    EXPECT_EQ(t->recno(), 3u);
    // A record number that does not exist leaves the table at eof, not on the record it was on.
    EXPECT_FALSE(t->go(9));
    EXPECT_TRUE(t->eof());
    EXPECT_TRUE(t->go(2));
    EXPECT_EQ(t->get_trimmed("dir_name"), "B");
    t->go_bottom();
    EXPECT_EQ(t->recno(), 3u);
}

// --- memos --------------------------------------------------------------------------------

TEST_F(DbfTest, ReplacedMemoKeepsOthersAndNeverOverwritesOnDamagedHeader) {
    auto t = make("C:\\M.DBF", {{"id", 'N', 3, 0}, {"text", 'M', 10, 0}});
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(t->append_blank());
        t->put("id", std::to_string(i));
        // The memos have 600, 1200 and 1800 bytes of different letters, so each spans several
        // blocks and an overlap would show as foreign letters.
        ASSERT_TRUE(t->put("text", std::string(size_t(600 * i), char('a' + i))));
    }
    t->go(2);
    ASSERT_TRUE(t->put("text", "second, again"));
    // 0x1A marks the end of a memo, so text containing it would be cut short when read back and is
    // refused instead.
    EXPECT_FALSE(t->put("text", std::string("with \x1A inside")));
    t->go(3);
    ASSERT_TRUE(t->put("text", ""));
    ASSERT_TRUE(t->close());

    // A next-free-block number of 0 (damaged) must not make the next memo overwrite others.
    std::string m = slurp(host("M.DBT"));
    // The first four bytes hold the number of the next free block. Block 0 is the header of the
    // memo file, so a writer that used this value would run over the header and the first memo.
    m[0] = m[1] = m[2] = m[3] = 0;
    spill(host("M.DBT"), m);
    t = reopen("C:\\M.DBF");
    t->go(3);
    ASSERT_TRUE(t->put("text", "third"));
    ASSERT_TRUE(t->close());
    t = reopen("C:\\M.DBF");
    // A freshly opened table stands on its first record, so no go_top() is needed. Records 1 and 2
    // were not touched after the damage and must be unchanged.
    EXPECT_EQ(t->get("text"), std::string(600, 'b'));
    t->skip();
    EXPECT_EQ(t->get("text"), "second, again");
    t->skip();
    EXPECT_EQ(t->get("text"), "third");
}

TEST_F(DbfTest, ZapEmptiesTableMemoAndIndex) {
    auto t = make("C:\\Z.DBF", {{"k", 'C', 8, 0}, {"text", 'M', 10, 0}});
    ASSERT_TRUE(t->index_create("C:\\Z.FDX", {"k"}));
    for (const char* k : {"one", "two"}) {
        t->append_blank();
        t->put("k", k);
        t->put("text", std::string(900, 'm'));
    }
    ASSERT_TRUE(t->zap()) << t->last_error();
    EXPECT_EQ(t->record_count(), 0u);
    EXPECT_TRUE(t->eof());
    EXPECT_FALSE(t->seek("one"));
    t->append_blank();
    t->put("k", "three");
    t->put("text", "fresh");
    ASSERT_TRUE(t->close());
    // One header block plus one block for "fresh". The two memos of 900 bytes would have taken
    // more, so the size proves that zap() emptied the memo file too.
    EXPECT_EQ(slurp(host("Z.DBT")).size(), 1024u);
    t = reopen("C:\\Z.DBF");
    ASSERT_TRUE(t->index_open("C:\\Z.FDX", {"k"}));
    // The stored index followed both the zap() and the append after it, so it still matches the
    // table and is used as it is.
    EXPECT_FALSE(t->index_rebuilt());
    EXPECT_EQ(walk(*t, "k"), std::vector<std::string>{"1:three"});
    t->go_top();
    EXPECT_EQ(t->get("text"), "fresh");
}

// --- damaged files ---------------------------------------------------------------------------

TEST_F(DbfTest, DamagedTablesFailWithAMessage) {
    {
        // The table is destroyed at the end of this block without a call to close(), and the file
        // has to be complete by then, because its bytes are the base for every case.
        auto t = make("C:\\GOOD.DBF", {{"name", 'C', 10, 0}, {"n", 'N', 5, 0}, {"d", 'D', 8, 0}});
        for (int i = 0; i < 3; ++i) {
            t->append_blank();
            t->put("name", "rec" + std::to_string(i));
        }
    }
    const std::string good = slurp(host("GOOD.DBF"));
    const size_t hl = 32 + 3 * 32 + 1;
    // Writes a 16-bit header value low byte first, as the file stores it.
    auto set16 = [](std::string& s, size_t at, unsigned v) {
        s[at] = char(v & 0xFF);
        s[at + 1] = char(v >> 8);
    };
    // The good file has a 129 byte header and three records of 24. Cutting it at 129 + 24 + 10
    // leaves one whole record where the header counts three. Setting byte 7 changes the top byte
    // of that count, making it 0x7F000003. Overwriting the end mark at byte 128 makes a fourth
    // field seem to begin there, hence the message about field 4. Field descriptors start at bytes
    // 32, 64 and 96.
    struct Case {
        const char* what;
        std::function<void(std::string&)> mutate;
        const char* message;
    } cases[] = {
        {"empty file", [](std::string& s) { s.clear(); }, "too short"},
        {"cut in the header", [](std::string& s) { s.resize(20); }, "too short"},
        {"cut in the fields", [](std::string& s) { s.resize(70); }, "larger than the file"},
        {"cut in the records", [&](std::string& s) { s.resize(hl + 24 + 10); }, "record count 3 is larger"},
        {"other version", [](std::string& s) { s[0] = 0x30; }, "version byte 0x30"},
        {"header too small", [&](std::string& s) { set16(s, 8, 40); }, "header length 40"},
        {"header too large", [&](std::string& s) { set16(s, 8, 60000); }, "header length 60000"},
        {"header longer than its fields", [&](std::string& s) { set16(s, 8, unsigned(hl + 40)); s.insert(hl, 40, ' '); },
         "does not match 3 fields"},
        {"header shorter than its fields", [&](std::string& s) { set16(s, 8, unsigned(hl - 32)); },
         "runs past the header"},
        {"no end mark", [&](std::string& s) { set16(s, 8, unsigned(hl - 1)); }, "no end mark"},
        {"end mark overwritten", [&](std::string& s) { s[hl - 1] = 'X'; }, "field 4 runs past the header"},
        {"zero fields", [](std::string& s) { s[32] = 0x0D; }, "no fields"},
        {"record length", [&](std::string& s) { set16(s, 10, 30); }, "record length 30 does not match"},
        {"huge count", [](std::string& s) { s[7] = 0x7F; }, "is larger than the file holds"},
        {"nameless field", [](std::string& s) { s[64] = 0; }, "field 2 has no name"},
        {"unknown type", [](std::string& s) { s[32 + 11] = 'X'; }, "unknown type"},
        {"width 0", [](std::string& s) { s[32 + 16] = 0; }, "width 0"},
        {"date not 8 wide", [](std::string& s) { s[96 + 16] = 9; }, "date field is 8 wide"},
    };
    for (const Case& c : cases) {
        // Each case starts from its own copy of the good bytes, so one change cannot mask another.
        std::string data = good;
        c.mutate(data);
        spill(host("BAD.DBF"), data);
        std::string err;
        auto t = Table::open("C:\\BAD.DBF", &err);
        EXPECT_EQ(t, nullptr) << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        // rfind() with position 0 matches only at the very start: the message has to begin with
        // the DOS path, not merely contain it.
        EXPECT_EQ(err.rfind("C:\\BAD.DBF: ", 0), 0u) << err;
    }
    std::string err;
    EXPECT_EQ(Table::open("C:\\NONE.DBF", &err), nullptr);
    EXPECT_NE(err.find("no such file"), std::string::npos) << err;
    EXPECT_EQ(Table::open("Q:\\X.DBF", &err), nullptr);
}

TEST_F(DbfTest, DamagedMemosAreReportedNotRead) {
    {
        auto t = make("C:\\H.DBF", {{"id", 'N', 3, 0}, {"text", 'M', 10, 0}});
        t->append_blank();
        t->put("text", "kept");
        t->append_blank();
        t->put("text", "second");
    }
    // Record 2's memo number points past the end of the memo file; record 1's stays fine.
    std::string d = slurp(host("H.DBF"));
    // The two-field header takes 97 bytes and the first record 14, so record 2 begins at 111. Four
    // more bytes skip its delete flag and the 3 wide id to reach the memo number.
    const size_t rec2 = 32 + 2 * 32 + 1 + 14;
    d.replace(rec2 + 4, 10, "     99999");
    spill(host("H.DBF"), d);
    auto t = reopen("C:\\H.DBF");
    EXPECT_EQ(t->get("text"), "kept");
    t->skip();
    EXPECT_EQ(t->get("text"), "");
    EXPECT_NE(t->last_error().find("memo block 99999 is outside"), std::string::npos) << t->last_error();
    d.replace(rec2 + 4, 10, "   garbage");
    // The table is closed before its file is replaced, so that it cannot write to the new contents
    // when it is destroyed.
    t.reset();
    spill(host("H.DBF"), d);
    t = reopen("C:\\H.DBF");
    t->skip();
    EXPECT_EQ(t->get("text"), "");
    EXPECT_NE(t->last_error().find("no block number"), std::string::npos);

    // A memo cut off before its end mark keeps what is there.
    std::string m = slurp(host("H.DBT"));
    // Keeps the 512 byte header block and the first three letters of "kept".
    m.resize(512 + 3);
    spill(host("H.DBT"), m);
    t = reopen("C:\\H.DBF");
    EXPECT_EQ(t->get("text"), "kep");

    t.reset();
    fs::remove(host("H.DBT"));
    std::string err;
    EXPECT_EQ(Table::open("C:\\H.DBF", &err), nullptr);
    EXPECT_NE(err.find("memo file"), std::string::npos) << err;
    // A memo file must be present and long enough for its header; otherwise the table itself does
    // not open, even though its own file is intact.
    spill(host("H.DBT"), "ab");
    EXPECT_EQ(Table::open("C:\\H.DBF", &err), nullptr);
    EXPECT_NE(err.find("too short"), std::string::npos) << err;
}

// A copy taken while appends are under way (as a crash would leave the file) still opens, with
// every record its header counts intact; the next append overwrites what lay beyond.
TEST_F(DbfTest, TableCaughtMidAppendStillOpens) {
    auto t = make("C:\\DIRECTRY.DBF", kDirList);
    for (int i = 1; i <= 1500; ++i) {
        t->append_blank();
        t->put("dir_name", "C:\\D" + std::to_string(i));
    }
    // The table is still open here and nothing has been flushed on request, so the header in the
    // copy may count fewer than 1500 records. The tests below therefore accept any count from 1 to
    // 1500.
    fs::copy_file(host("DIRECTRY.DBF"), host("CRASH.DBF"));
    ASSERT_TRUE(t->flush());
    fs::copy_file(host("DIRECTRY.DBF"), host("FLUSHED.DBF"));
    EXPECT_EQ(reopen("C:\\FLUSHED.DBF")->record_count(), 1500u) << "flush writes the count";
    std::string raw = slurp(host("CRASH.DBF"));
    raw += std::string(57, 'G');  // half a record of junk past the last counted one
    spill(host("CRASH.DBF"), raw);
    auto c = reopen("C:\\CRASH.DBF");
    ASSERT_GT(c->record_count(), 0u);
    ASSERT_LE(c->record_count(), 1500u);
    uint32_t n = c->record_count();
    c->go_bottom();
    // Record n must hold the name number n. A count written ahead of its records would fail here
    // with blank or missing data.
    EXPECT_EQ(c->get_trimmed("dir_name"), "C:\\D" + std::to_string(n));
    c->append_blank();
    c->put("dir_name", "after");
    ASSERT_TRUE(c->close());
    c = reopen("C:\\CRASH.DBF");
    EXPECT_EQ(c->record_count(), n + 1);
    c->go_bottom();
    EXPECT_EQ(c->get_trimmed("dir_name"), "after");
    EXPECT_EQ(slurp(host("CRASH.DBF")).back(), '\x1A');
}

TEST_F(DbfTest, ReadOnlyTableReadsButRefusesWrites) {
    make("C:\\RO.DBF", kDirList)->close();
    {
        auto t = reopen("C:\\RO.DBF");
        add_dirs(*t, {"x"});
    }
    chmod(host("RO.DBF").c_str(), 0444);
    auto t = reopen("C:\\RO.DBF");
    EXPECT_TRUE(t->read_only());
    EXPECT_EQ(t->get_trimmed("dir_name"), "x");
    EXPECT_FALSE(t->append_blank());
    EXPECT_NE(t->last_error().find("read-only"), std::string::npos);
    EXPECT_FALSE(t->put("dir_name", "y"));
    // The index is a file of its own, so it can be built, and used for seeking, although the table
    // refuses writes.
    EXPECT_TRUE(t->index_create("C:\\RO.FDX", {"dir_name"})) << t->last_error();
    EXPECT_TRUE(t->seek("x"));
}

// --- the key index ----------------------------------------------------------------------------

TEST_F(DbfTest, SeekIsExactNeverAPrefix) {
    auto t = make("C:\\DIRECTRY.DBF", kDirList);
    ASSERT_TRUE(t->index_create("C:\\DIRLIST.FDX", {"dir_name"})) << t->last_error();
    add_dirs(*t, {"C:\\DOS\\SUB", "C:\\", "C:\\DOS", "C:\\dos", "ABCD", "ABC!"});
    // Keys are compared at the full width of 100, filled with blanks. Trailing blanks therefore
    // make no difference, even beyond the width, but a 101st character that is not blank can match
    // nothing. Case counts, so the two spellings of DOS are different keys, and the empty key is
    // not found while no record is blank.
    struct Case {
        std::string key;
        uint32_t recno;  // 0 = not found
    } cases[] = {
        {"C:\\DOS", 3},      {"C:\\DOS   ", 3}, {"C:\\dos", 4}, {"C:\\", 2}, {"C:\\DO", 0},
        {"C:\\DOS\\", 0},    {"ABC", 0},         {"ABCD", 5},   {"ABC!", 6}, {"", 0},
        {std::string(100, 'Z') + "X", 0},        {"ABCD" + std::string(200, ' '), 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t->seek(c.key), c.recno != 0) << c.key;
        EXPECT_EQ(t->found(), c.recno != 0);
        // A failed seek leaves the table at eof, not on the next greater key.
        if (c.recno) EXPECT_EQ(t->recno(), c.recno) << c.key;
        else EXPECT_TRUE(t->eof()) << c.key;
    }
    // A blank key is a key like any other.
    t->append_blank();
    EXPECT_TRUE(t->seek(""));
    EXPECT_EQ(t->recno(), 7u);
}

TEST_F(DbfTest, IndexOrdersByteWiseAndKeepsDuplicatesInAppendOrder) {
    auto t = make("C:\\FILELIST.DBF", kFileList);
    ASSERT_TRUE(t->index_create("C:\\FILESNDX.FDX", {"filename"}));
    for (const char* k : {"b", "B", "a", "b", "AB", "A", "b"}) {
        t->append_blank();
        t->put("filename", k);
        t->put("filesize", std::to_string(t->recno()));
    }
    // Upper case sorts before lower case, as in the byte values. "A" comes before "AB" because the
    // blank that fills it is smaller than 'B'. Equal keys follow their record numbers, here 1, 4
    // and 7.
    const std::vector<std::string> ordered = {"6:A", "5:AB", "2:B", "3:a", "1:b", "4:b", "7:b"};
    EXPECT_EQ(walk(*t, "filename"), ordered);
    // Among equal keys seek() lands on the first, so skipping forward from there visits all the
    // others.
    ASSERT_TRUE(t->seek("b"));
    EXPECT_EQ(t->recno(), 1u);
    EXPECT_TRUE(t->skip());
    EXPECT_EQ(t->recno(), 4u);
    t->go_bottom();
    EXPECT_EQ(t->recno(), 7u);
    EXPECT_TRUE(t->skip(-2));
    EXPECT_EQ(t->recno(), 1u);

    // Replacing the key moves the record; the old key no longer finds it.
    t->seek("AB");
    // The record stays current while its key changes, so the skip() below starts from its new
    // place in the order.
    ASSERT_TRUE(t->put("filename", "c"));
    EXPECT_FALSE(t->skip()) << "c sorts last";
    EXPECT_FALSE(t->seek("AB"));
    EXPECT_TRUE(t->seek("c"));
    EXPECT_EQ(t->recno(), 5u);

    // This only changes the order of movement. The index stays open, and set_order(true) goes back
    // to it.
    t->set_order(false);
    EXPECT_EQ(walk(*t, "filename").front(), "1:b");
    t->set_order(true);
    EXPECT_EQ(walk(*t, "filename").back(), "5:c");

    // Closed and opened again, the stored index gives the same order without rebuilding.
    ASSERT_TRUE(t->close());
    t = reopen("C:\\FILELIST.DBF");
    ASSERT_TRUE(t->index_open("C:\\filesndx.FDX", {"filename"}));
    EXPECT_FALSE(t->index_rebuilt());
    EXPECT_EQ(walk(*t, "filename"), (std::vector<std::string>{"6:A", "2:B", "3:a", "1:b", "4:b", "7:b", "5:c"}));
}

TEST_F(DbfTest, UpperAndPrefixKeys) {
    auto t = make("C:\\K.DBF", {{"name", 'C', 12, 0}});
    // The key is the first 3 characters in upper case. "readme.txt", "READ.ME" and "Rea" all give
    // REA and so stand in record order, 1, 2 and 4.
    ASSERT_TRUE(t->index_create("C:\\K.FDX", {"name", 3, true}));
    for (const char* k : {"readme.txt", "READ.ME", "zeta", "Rea"}) {
        t->append_blank();
        t->put("name", k);
    }
    // The sought text is put in upper case as well, otherwise "rea" could not match the stored
    // REA.
    ASSERT_TRUE(t->seek("rea"));
    EXPECT_EQ(t->recno(), 1u);
    EXPECT_EQ(walk(*t, "name"), (std::vector<std::string>{"1:readme.txt", "2:READ.ME", "4:Rea", "3:zeta"}));
    EXPECT_FALSE(t->seek("READ")) << "beyond the key length the text must be blank";
    EXPECT_FALSE(t->index_create("C:\\K2.FDX", {"nosuch"}));
    EXPECT_NE(t->last_error().find("NOSUCH"), std::string::npos);
}

TEST_F(DbfTest, StaleOrDamagedIndexIsRebuilt) {
    {
        auto t = make("C:\\DIRECTRY.DBF", kDirList);
        ASSERT_TRUE(t->index_create("C:\\DIRLIST.FDX", {"dir_name"}));
        add_dirs(*t, {"M", "A", "Z", "A"});
    }
    const std::string good = slurp(host("DIRLIST.FDX"));
    const std::vector<std::string> order = {"2:A", "4:A", "1:M", "3:Z"};
    // A case without a function stands for a deleted file. The flipped byte leaves the size and
    // the header as they were, so the index has to check the keys themselves to notice it.
    struct Case {
        const char* what;
        std::function<void(std::string&)> mutate;
    } cases[] = {
        {"missing", nullptr},
        {"empty", [](std::string& s) { s.clear(); }},
        {"cut", [](std::string& s) { s.resize(s.size() - 7); }},
        {"bad magic", [](std::string& s) { s[0] = 'X'; }},
        {"flipped key byte", [](std::string& s) { s[64 + 3] ^= 0x20; }},
        {"other key length", [](std::string& s) { s[24] = 50; }},
        {"other key field", [](std::string& s) { s[12] = 'Q'; }},
    };
    for (const Case& c : cases) {
        if (c.mutate) {
            std::string data = good;
            c.mutate(data);
            spill(host("DIRLIST.FDX"), data);
        } else {
            fs::remove(host("DIRLIST.FDX"));
        }
        auto t = reopen("C:\\DIRECTRY.DBF");
        ASSERT_TRUE(t->index_open("C:\\DIRLIST.FDX", {"dir_name"})) << c.what << ": " << t->last_error();
        // Opening succeeds in every case, because the index can be made again from the table; the
        // flag is the only sign that it was.
        EXPECT_TRUE(t->index_rebuilt()) << c.what;
        EXPECT_EQ(walk(*t, "dir_name"), order) << c.what;
        EXPECT_TRUE(fs::exists(host("DIRLIST.FDX")));
    }

    // A table changed without its index (another program, or a crash before the index was
    // written) makes the stored index stale.
    {
        // The table is changed with no index open, so the stored file still has M for record 1
        // when the block ends. Its contents are sound in themselves and only disagree with the
        // table.
        auto t = reopen("C:\\DIRECTRY.DBF");
        t->go(1);
        t->put("dir_name", "B");
    }
    auto t = reopen("C:\\DIRECTRY.DBF");
    ASSERT_TRUE(t->index_open("C:\\DIRLIST.FDX", {"dir_name"}));
    EXPECT_TRUE(t->index_rebuilt());
    EXPECT_EQ(walk(*t, "dir_name"), (std::vector<std::string>{"2:A", "4:A", "1:B", "3:Z"}));
    // An index asked for with another key than it holds is built for the new key.
    ASSERT_TRUE(t->index_open("C:\\DIRLIST.FDX", {"dir_name", 0, true}));
    EXPECT_TRUE(t->index_rebuilt());
}

// The walk's pattern: a lookup before every append, over enough records to pass the held-back
// appends and the read cache many times.
TEST_F(DbfTest, LookupBeforeEachAppendAtScale) {
    auto t = make("C:\\FILELIST.DBF", kFileList);
    ASSERT_TRUE(t->index_open("C:\\FILESNDX.FDX", {"filename"}));
    // There is no index file yet, so index_open() builds one and reports that as a rebuild.
    EXPECT_TRUE(t->index_rebuilt());
    // The names depend on i * 7919 modulo 10000. As 7919 shares no factor with 10000, the first
    // 10000 rounds give each value once, in scattered order, and the next 10000 repeat them:
    // rounds 0 and 10000 both give 0.
    const int n = 20000;
    int added = 0;
    for (int i = 0; i < n; ++i) {
        // Every name comes twice: the second lookup must find the first.
        const int r = (i * 7919) % (n / 2);
        std::string name = "C:\\DIR" + std::to_string(r % 97) + "\\F" + std::to_string(r);
        if (t->seek(name)) continue;
        ASSERT_TRUE(t->append_blank());
        ASSERT_TRUE(t->put("filename", name));
        // The value runs from 1 to 9999, the most a field 4 wide can hold.
        ASSERT_TRUE(t->put("filesize", std::to_string(i % 9999 + 1)));
        ++added;
    }
    EXPECT_EQ(added, n / 2);
    EXPECT_EQ(t->record_count(), uint32_t(n / 2));
    ASSERT_TRUE(t->close());
    t = reopen("C:\\FILELIST.DBF");
    ASSERT_TRUE(t->index_open("C:\\FILESNDX.FDX", {"filename"}));
    EXPECT_FALSE(t->index_rebuilt());
    std::string prev;
    uint32_t seen = 0;
    for (t->go_top(); !t->eof(); t->skip(), ++seen) {
        std::string k = t->get("filename");
        // Strictly rising keys prove both the order and that no name was added twice. The empty
        // start value is smaller than any stored key.
        EXPECT_LT(prev, k);
        prev = k;
    }
    EXPECT_EQ(seen, uint32_t(n / 2));
}

// --- another dBASE reader ----------------------------------------------------------------------

std::string python_with_dbf() {
    // Both the interpreter and the module must be there: the command returns 0 only if the import
    // works. An empty result makes the callers skip their test.
    for (const char* py : {"python3", "/usr/bin/python3"}) {
        std::string cmd = std::string(py) + " -c 'import dbf' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) return py;
    }
    return "";
}

// Runs a script and returns what it printed.
std::string run_python(const std::string& py, const fs::path& dir, const std::string& script) {
    spill(dir / "script.py", script);
    // Error output is joined to the normal output, so a Python traceback appears in the failed
    // comparison instead of being lost.
    std::string cmd = py + " " + (dir / "script.py").string() + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST_F(DbfTest, OurTablesOpenInAnotherReader) {
    const std::string py = python_with_dbf();
    if (py.empty()) GTEST_SKIP() << "python3 with the dbf module is not installed";
    {
        auto t = make("C:\\ALL.DBF", kAllTypes);
        t->append_blank();
        t->put("name", "Alpha");
        t->put("qty", "-42");
        t->put("price", "1234.5");
        t->put("when", "19940815");
        t->put("ok", "T");
        t->put("notes", "line one\r\nline two " + std::string(600, 'z'));
        t->append_blank();
        t->put("name", "Beta");
        t->put("notes", "first");
        // Only the second memo may be seen by the other reader, which shows that the record points
        // to the new text.
        t->put("notes", "replaced");
        t->set_deleted(true);
        t->append_blank();
    }
    std::string out = run_python(py, dir_, R"(
import dbf
t = dbf.Table(')" + host("ALL.DBF").string() + R"(')
t.open()
for n in t.field_names:
    fi = t.field_info(n)
    print(n, chr(fi[0]) if isinstance(fi[0], int) else fi[0], fi[1], fi[2])
for r in t:
    print(repr([r[n] for n in t.field_names]), dbf.is_deleted(r))
)");
    // The script prints each record with repr(), so the line break in the memo appears as the four
    // characters \r\n. Blank numbers, dates and logicals come back as None, a blank memo as an
    // empty string.
    const std::string want =
        "name C 10 0\nqty N 5 0\nprice N 7 2\nwhen D 8 0\nok L 1 0\nnotes M 10 0\n"
        "['Alpha     ', -42, 1234.5, datetime.date(1994, 8, 15), True, 'line one\\r\\nline two " +
        std::string(600, 'z') +
        "'] False\n"
        "['Beta      ', None, None, None, None, 'replaced'] True\n"
        "['          ', None, None, None, None, ''] False\n";
    EXPECT_EQ(out, want);
}

TEST_F(DbfTest, TablesOfAnotherWriterOpenInOurs) {
    const std::string py = python_with_dbf();
    if (py.empty()) GTEST_SKIP() << "python3 with the dbf module is not installed";
    std::string out = run_python(py, dir_, R"(
import dbf, datetime
t = dbf.Table(')" + (dir_ / "other.dbf").string() + R"(', 'name C(10); n N(5,0); d D; l L; m M', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('abc', 12, datetime.date(2024, 3, 5), True, 'hello\r\nworld'))
t.append(('x', None, None, None, ''))
t.append(('y', -3, None, False, 'a' * 1500))
t.append(('last', 99999, datetime.date(1999, 12, 31), None, 'end'))
dbf.delete(t[1])
t.close()
print('done')
)");
    // The output must be exactly this line, so a warning or an error from the script ends the test
    // before its file is examined.
    ASSERT_EQ(out, "done\n");
    std::string err;
    // Lower-case host names, found through their DOS forms.
    auto t = Table::open("C:\\OTHER.DBF", &err);
    ASSERT_TRUE(t) << err;
    ASSERT_EQ(t->fields().size(), 5u);
    const char* names[] = {"NAME", "N", "D", "L", "M"};
    const char types[] = {'C', 'N', 'D', 'L', 'M'};
    const int widths[] = {10, 5, 8, 1, 10};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t->fields()[size_t(i)].name, names[i]);
        EXPECT_EQ(t->fields()[size_t(i)].type, types[i]);
        EXPECT_EQ(t->fields()[size_t(i)].length, widths[i]);
    }
    ASSERT_EQ(t->record_count(), 4u);
    // The values the script gave as None come back as blanks, or as '?' for the logical field.
    // Only the second record was deleted.
    struct Row {
        const char* name;
        const char* n;
        const char* d;
        const char* l;
        std::string m;
        bool deleted;
    } rows[] = {
        {"abc", "12", "20240305", "T", "hello\r\nworld", false},
        {"x", "", "", "?", "", true},
        {"y", "-3", "", "F", std::string(1500, 'a'), false},
        {"last", "99999", "19991231", "?", "end", false},
    };
    for (const Row& r : rows) {
        ASSERT_FALSE(t->eof());
        EXPECT_EQ(t->get_trimmed("name"), r.name);
        std::string n = t->get("n");
        // Numbers are stored from the right, so the leading blanks are removed. In a blank field
        // there is no other character, and substr() then has to start at the end, since it would
        // throw on npos.
        EXPECT_EQ(n.substr(n.find_first_not_of(' ') == std::string::npos ? n.size() : n.find_first_not_of(' ')), r.n);
        EXPECT_EQ(t->get_trimmed("d"), r.d);
        EXPECT_EQ(t->get("l"), r.l);
        EXPECT_EQ(t->get("m"), r.m);
        // get() returns an empty string for a damaged memo too, so the error text is needed to
        // tell it from a memo that is really empty.
        EXPECT_TRUE(t->last_error().empty()) << t->last_error();
        EXPECT_EQ(t->deleted(), r.deleted) << r.name;
        t->skip();
    }
    // And what we add to it reads back there.
    t->append_blank();
    t->put("name", "ours");
    t->put("m", "added memo");
    // The table has to be closed before the script opens the file, so that the new record, its
    // memo and the count are all on disk.
    ASSERT_TRUE(t->close());
    out = run_python(py, dir_, R"(
import dbf
t = dbf.Table(')" + (dir_ / "other.dbf").string() + R"(')
t.open()
print(len(t), t[4]['name'].strip(), t[4]['m'], t[2]['m'] == 'a' * 1500)
)");
    // Python counts records from 0, so t[4] is the fifth one, added here. The last value confirms
    // that the new memo did not run over the 1500 byte one.
    EXPECT_EQ(out, "5 ours added memo True\n");
}

}  // namespace
