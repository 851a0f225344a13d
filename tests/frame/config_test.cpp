/*
 * Checks how the settings are saved to KORVANEX.CFG and loaded back, down to the single byte.
 * Small helpers build files by hand and parse() takes a saved one apart, so the layout is tested
 * apart from the code that writes it. A file is the word 0xDEAD, a run of records and the word
 * 0xFFFF. A load goes from the bytes into slots that outlive it, and from the slots into the
 * global settings, so a test that needs a clean start between loads must reset both.
 */
#include <random>

#include "fixture.h"

namespace kxtest {
namespace {

using kx::settings;

// Low byte first: word(0xDEAD) gives the bytes AD DE.
std::string word(unsigned w) {
    return {static_cast<char>(w & 0xFF), static_cast<char>((w >> 8) & 0xFF)};
}

// One variable record as the file holds it.
std::string record(const std::string& name, const std::string& value) {
    // The length counts the whole record, itself included: three words and the name's zero make
    // the 7. For phone_num with a 21-byte value it is 7 + 9 + 21 = 37, and the name length after
    // it is 10, as that one counts the zero.
    return word(static_cast<unsigned>(7 + name.size() + value.size())) +
           word(static_cast<unsigned>(name.size() + 1)) + name + std::string(1, '\0') +
           word(static_cast<unsigned>(value.size())) + value;
}

std::string cfg_file(const std::string& records) { return word(0xDEAD) + records + word(0xFFFF); }

// A text value of size L: the text, its zero, zeros to the end.
std::string zstr(const std::string& s, size_t L) { return s + std::string(L - s.size(), '\0'); }

// One record taken apart: the name without its zero, the value with all its padding.
struct Rec {
    std::string name, value;
};

// Reads the file strictly by the layout; any inconsistency fails the test.
std::vector<Rec> parse(const std::string& b) {
    std::vector<Rec> out;
    // at() throws past the end, so a file cut short fails the test instead of reading stray
    // memory.
    auto w = [&](size_t at) {
        return static_cast<unsigned>(static_cast<uint8_t>(b.at(at)) |
                                     (static_cast<uint8_t>(b.at(at + 1)) << 8));
    };
    EXPECT_EQ(w(0), 0xDEADu);
    size_t pos = 2;
    while (w(pos) != 0xFFFF) {
        // nlen includes the name's zero. The value's length therefore stands at pos + 4 + nlen and
        // the value itself two bytes later.
        unsigned len = w(pos), nlen = w(pos + 2);
        std::string name = b.substr(pos + 4, nlen);
        EXPECT_EQ(name.back(), '\0');
        unsigned L = w(pos + 4 + nlen);
        // The length must agree with the two inner ones, since it alone decides where the next
        // record is looked for.
        EXPECT_EQ(len, 7 + (nlen - 1) + L) << name;
        out.push_back({name.substr(0, nlen - 1), b.substr(pos + 6 + nlen, L)});
        pos += len;
    }
    // The end mark must be the last two bytes, with nothing after it.
    EXPECT_EQ(pos + 2, b.size());
    return out;
}

class ConfigTest : public FrameTest {};

TEST_F(ConfigTest, SavedFileHasTheTwelveRecordsInTheirLayout) {
    settings.curr_script = "SCRIPT";
    settings.batname = "SEND.BAT";
    settings.f_mask = "*.ZIP";
    settings.ydisplay_run_status = 1;
    settings.yswap = 0;
    settings.yquit = 1;
    settings.f_dir = "C:\\COMM\\OUT";
    settings.working_dr = "C:";
    settings.editor_name = "EDIT";
    settings.local_ini_filename = "KORVANEX.INI";
    // Five more than the record holds: the saved value is cut to 20 characters and a zero.
    settings.phone_num = "1234567890123456789012345";  // 25 characters
    ASSERT_TRUE(kx::cfg_save());
    std::vector<Rec> recs = parse(read_file("comm/KORVANEX.CFG"));
    ASSERT_EQ(recs.size(), 12u);

    // The order matters as well as the bytes. Some texts are filled with spaces before their zero
    // and others are not: f_dir has 11 characters and 59 spaces, which with the zero makes 71,
    // while batname goes straight to zeros.
    const std::vector<Rec> want = {
        {"identity", zstr(std::string("KORVANEX configuration file   ") + kx::kNoticeLine, 256)},
        {"curr_script", zstr("SCRIPT              ", 21)},
        {"batname", zstr("SEND.BAT", 21)},
        {"f_mask", zstr("*.ZIP               ", 21)},
        {"ydisplay_run_status", word(1)},
        {"yswap", word(0)},
        {"yquit", word(1)},
        {"f_dir", zstr("C:\\COMM\\OUT" + std::string(59, ' '), 71)},
        {"working_dr", zstr("C:   ", 6)},
        {"editor_name", zstr("EDIT" + std::string(16, ' '), 41)},
        {"local_ini_filename", zstr("KORVANEX.INI   ", 16)},
        {"phone_num", zstr("12345678901234567890", 21)},
    };
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(recs[i].name, want[i].name);
        EXPECT_EQ(recs[i].value, want[i].value) << want[i].name;
    }
    // Written through a temporary name: nothing else is left beside it.
    for (auto& e : fs::directory_iterator(host("comm")))
        EXPECT_EQ(e.path().filename(), "KORVANEX.CFG");
}

TEST_F(ConfigTest, SaveThenLoadGivesBackEverySetting) {
    settings.curr_script = "LOGON";
    settings.batname = "RECEIVE.BAT";
    settings.f_mask = "*.TXT";
    settings.ydisplay_run_status = 1;
    settings.yswap = 1;
    settings.yquit = 0;
    settings.f_dir = "D:\\UP\\LOAD";
    settings.working_dr = "D:";
    settings.editor_name = "QEDIT";
    settings.local_ini_filename = "OTHER.INI";
    settings.phone_num = "555-0199";
    ASSERT_TRUE(kx::cfg_save());

    // reset_settings() also clears the paths the loader needs to find the file, so they are put
    // back from this copy.
    kx::Settings saved = settings;
    kx::reset_settings();
    settings.program_file = saved.program_file;
    settings.home_dir = saved.home_dir;
    // With the slots emptied too, the values checked below can only come from the file.
    kx::cfg_reset_slots();
    ASSERT_TRUE(kx::cfg_load());
    // Of the texts saved with spaces, this is the one expected back with them; f_mask, f_dir and
    // the others below come back trimmed.
    EXPECT_EQ(settings.curr_script, "LOGON" + std::string(15, ' '));  // keeps its padding
    EXPECT_EQ(settings.batname, "RECEIVE.BAT");
    EXPECT_EQ(settings.f_mask, "*.TXT");
    EXPECT_EQ(settings.ydisplay_run_status, 1);
    EXPECT_EQ(settings.yswap, 1);
    EXPECT_EQ(settings.yquit, 0);
    EXPECT_EQ(settings.f_dir, "D:\\UP\\LOAD");
    EXPECT_EQ(settings.working_dr, "D:");
    EXPECT_EQ(settings.editor_name, "QEDIT");
    EXPECT_EQ(settings.local_ini_filename, "OTHER.INI");
    EXPECT_EQ(settings.phone_num, "555-0199");
    EXPECT_TRUE(shots().empty());  // no message box
}

TEST_F(ConfigTest, RootHomeDirIsRepairedAndTheFileGoesToTheRoot) {
    settings.program_file = "C:\\KORVANEX";
    // In DOS a bare "C:" means the current directory of the drive, which the fixture sets to COMM.
    // The file must still land in the root, so the missing backslash has to be added.
    settings.home_dir = "C:";
    ASSERT_TRUE(kx::cfg_save());
    EXPECT_EQ(settings.home_dir, "C:\\");
    EXPECT_EQ(kx::cfg_file_name(), "C:\\KORVANEX.CFG");
    EXPECT_TRUE(exists("KORVANEX.CFG"));
}

TEST_F(ConfigTest, MissingFileShowsItsMessageAndChangesNothing) {
    settings.phone_num = "KEEP";
    // One key to answer the message box.
    keys({'x'});
    EXPECT_FALSE(kx::cfg_load());
    ASSERT_EQ(shots().size(), 1u);
    std::string box = shots()[0].row_text(12);
    EXPECT_NE(box.find("Unable to find the KORVANEX.CFG configuration file. Tap ESCape to continue"),
              std::string::npos);
    EXPECT_EQ(settings.phone_num, "KEEP");
    // cfg_load() alone creates no file; that is left to cfg_startup_load().
    EXPECT_FALSE(exists("comm/KORVANEX.CFG"));
}

TEST_F(ConfigTest, FirstStartupLoadTellsOnceAndWritesTheEditorEdit) {
    keys({'x'});
    kx::cfg_startup_load();
    EXPECT_EQ(shots().size(), 1u);
    EXPECT_EQ(settings.editor_name, "EDIT");
    std::vector<Rec> recs = parse(read_file("comm/KORVANEX.CFG"));
    ASSERT_EQ(recs.size(), 12u);
    // Record 9, counted from 0, is editor_name in the order a save writes.
    EXPECT_EQ(recs[9].value, zstr("EDIT" + std::string(16, ' '), 41));

    // The second start finds the file: no message.
    kx::reset_settings();
    settings.program_file = "C:\\COMM\\KORVANEX";
    settings.home_dir = "C:\\COMM";
    // A new console starts with no snapshots, so the message of the first start is not counted
    // again.
    keys({'x'});
    kx::cfg_startup_load();
    EXPECT_TRUE(shots().empty());
    EXPECT_EQ(settings.editor_name, "EDIT");
}

TEST_F(ConfigTest, BlankEditorNameBecomesBantovelAndIsSavedAtOnce) {
    // Twenty spaces count as no name at all once they are trimmed.
    write_file("comm/KORVANEX.CFG",
               cfg_file(record("editor_name", zstr(std::string(20, ' '), 41)) +
                        record("phone_num", zstr("777", 21))));
    ASSERT_TRUE(kx::cfg_load());
    EXPECT_EQ(settings.editor_name, "BANTOVEL");
    EXPECT_EQ(settings.phone_num, "777");
    std::vector<Rec> recs = parse(read_file("comm/KORVANEX.CFG"));
    // The file held two records before the load; twelve now show that the load itself wrote it
    // anew.
    ASSERT_EQ(recs.size(), 12u);
    EXPECT_EQ(recs[9].value, zstr("BANTOVEL" + std::string(12, ' '), 41));
}

TEST_F(ConfigTest, ForeignIdentityOtherNamesAndCaseTwinsAreSkipped) {
    // The unwanted records stand before the good ones, so the loader has to step over them and
    // carry on.
    write_file("comm/KORVANEX.CFG",
               cfg_file(record("identity", zstr("Someone else's file", 40)) +
                        record("PHONE_NUM", zstr("WRONG", 21)) +
                        record("colour", word(7)) + record("phone_num", zstr("RIGHT", 21)) +
                        record("editor_name", zstr("VI", 41))));
    ASSERT_TRUE(kx::cfg_load());
    EXPECT_EQ(settings.phone_num, "RIGHT");
    EXPECT_EQ(settings.editor_name, "VI");
}

TEST_F(ConfigTest, SlotsKeepTheirContentsBetweenLoads) {
    // Both files name an editor, so neither load has to fill in BANTOVEL and save.
    write_file("comm/KORVANEX.CFG", cfg_file(record("phone_num", zstr("5551234", 21)) +
                                             record("editor_name", zstr("VI", 41))));
    ASSERT_TRUE(kx::cfg_load());
    // A record missing from the next file keeps the slot; a shorter one fills its start.
    write_file("comm/KORVANEX.CFG", cfg_file(record("f_mask", "*.Z") +
                                             record("editor_name", zstr("VI", 41))));
    ASSERT_TRUE(kx::cfg_load());
    EXPECT_EQ(settings.phone_num, "5551234");
    // This value came as three bytes without a zero, where a save writes 21.
    EXPECT_EQ(settings.f_mask, "*.Z");
}

TEST_F(ConfigTest, FileWithoutSignatureEmptiesTheTextsButNotTheIniName) {
    settings.phone_num = "555";
    settings.local_ini_filename = "MINE.INI";
    settings.yswap = 1;
    write_file("comm/KORVANEX.CFG", "NOT A CONFIGURATION FILE");
    // True means that the file was found, not that its contents made sense.
    ASSERT_TRUE(kx::cfg_load());
    // No record was read, yet the text is gone: the empty slot is copied over it. The ini name and
    // the numbers are spared that.
    EXPECT_EQ(settings.phone_num, "");
    EXPECT_EQ(settings.f_dir, "");
    EXPECT_EQ(settings.local_ini_filename, "MINE.INI");
    EXPECT_EQ(settings.yswap, 1);
    EXPECT_EQ(settings.editor_name, "BANTOVEL");
}

// Damaged files load what they hold up to the damage and never read past the bytes.
TEST_F(ConfigTest, DamagedFilesLoadWhatTheyCan) {
    // Stands before the damage in the cases below that have records, to show that what was read
    // earlier is kept.
    const std::string good = record("phone_num", zstr("111", 21));
    const std::string editor = record("editor_name", zstr("VI", 41));
    struct Case {
        const char* what;
        std::string bytes;
        std::string phone;  // expected phone_num
        std::string mask;   // expected f_mask: a slot no record filled stays empty
    };
    // The record claims 200 bytes and its value 21, but only the five of "*.ARJ" are there, and
    // those are taken.
    std::string past_end = good + word(200) + word(7) + "f_mask" + std::string(1, '\0') +
                           word(21) + "*.ARJ";  // record and value run past the end
    // The name length 6 covers just the letters, so no zero ends the name and the mask is not
    // taken.
    std::string no_zero = good + word(7 + 6 + 3) + word(6) + "f_mask" + word(3) + "*.A";
    // The value claims 900 bytes in a record of 16. It is cut where the record ends, giving "*.B",
    // and does not run on into the editor record.
    std::string value_too_long =
        good + word(7 + 6 + 3) + word(7) + "f_mask" + std::string(1, '\0') + word(900) + "*.B";
    // 7 is the length of a record with empty name and value, so 3 cannot be one. Loading stops
    // there, and the sound f_mask record after it is not reached.
    std::string tiny_len = good + word(3) + record("f_mask", zstr("*.C", 21));
    // A name of 500 bytes with four present: the record is dropped.
    std::string name_past_end = good + word(40) + word(500) + "f_ma";
    std::vector<Case> cases = {
        {"empty file", "", "", ""},
        {"one byte", "\xAD", "", ""},
        {"signature only", word(0xDEAD), "", ""},
        {"no end mark", word(0xDEAD) + good, "111", ""},
        {"odd byte at the end", word(0xDEAD) + good + "\x01", "111", ""},
        {"record runs past the end", word(0xDEAD) + past_end, "111", "*.ARJ"},
        {"name without its zero", cfg_file(no_zero + editor), "111", ""},
        {"value longer than its record", cfg_file(value_too_long + editor), "111", "*.B"},
        {"record length below 7", cfg_file(tiny_len), "111", ""},
        {"name runs past the end", word(0xDEAD) + name_past_end, "111", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kx::reset_settings();
        settings.program_file = "C:\\COMM\\KORVANEX";
        settings.home_dir = "C:\\COMM";
        // Otherwise the "*.ARJ" of one case would still sit in its slot when the next expects an
        // empty mask.
        kx::cfg_reset_slots();
        write_file("comm/KORVANEX.CFG", c.bytes);
        EXPECT_TRUE(kx::cfg_load());
        EXPECT_EQ(settings.phone_num, c.phone);
        EXPECT_EQ(settings.f_mask, c.mask);
    }
}

TEST_F(ConfigTest, RandomBytesNeverBreakTheLoader) {
    // A fixed seed, so a failing round comes back on the next run.
    std::mt19937 rng(1994);
    for (int i = 0; i < 300; ++i) {
        std::string b = word(0xDEAD);
        size_t n = rng() % 700;
        // About one byte in eight is 0xFF, which makes end marks and huge lengths far more common
        // than even chance would.
        for (size_t j = 0; j < n; ++j) b += static_cast<char>(rng() % 8 == 0 ? 0xFF : rng());
        kx::cfg_apply_bytes(b);
        // 71 is the size of the f_dir value, the widest of the three. The main check is that the
        // call above returns at all.
        for (const std::string* s : {&settings.f_dir, &settings.phone_num, &settings.editor_name})
            EXPECT_LE(s->size(), 71u);
    }
}

}  // namespace
}  // namespace kxtest
