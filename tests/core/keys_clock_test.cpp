/*
 * Runs the key, screen and clock functions against a HeadlessConsole, which plays back scripted
 * keys and keeps a virtual clock, so timed waits end without real waiting. A read looks in the
 * program's type-ahead queue first and then asks the console, which records a snapshot of the
 * screen for that wait. Console, screen, type-ahead and last key are shared by the whole process,
 * so the fixture sets them afresh before each of its tests. The clock functions take their time
 * from the same console, which lets a test set it or move it on.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <stdexcept>

#include "runtime/clock/clock.h"
#include "runtime/console/console.h"
#include "runtime/keys/keys.h"
#include "runtime/screen/screen.h"

namespace {

using namespace rt;

// Builds a time point from local calendar fields. struct tm counts years from 1900 and months from
// 0, so March 2026 goes in as 126 and 2.
rt::Clock::time_point local(int y, int mo, int d, int h, int mi, int s) {
    struct tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // A negative value lets mktime work out whether daylight saving applies. Zero would shift
    // summer dates by an hour in zones that use it.
    t.tm_isdst = -1;
    return rt::Clock::from_time_t(mktime(&t));
}

class KeysTest : public ::testing::Test {
protected:
    // Not owned: set_console takes over the object, so this pointer may be used only until
    // TearDown replaces the console.
    HeadlessConsole* con = nullptr;
    void SetUp() override {
        auto c = std::make_unique<HeadlessConsole>();
        // The raw pointer has to be taken before the move, which leaves c empty.
        con = c.get();
        set_console(std::move(c));
        screen().reset();
        clear_type_ahead();
        set_last_key(0);
    }
    void TearDown() override { set_console(nullptr); }
};

TEST_F(KeysTest, EachReadShowsTheScreenAndRecordsWhatWasSeen) {
    con->add_keys({'a', K_F1});
    screen().write_at(0, 0, "first");
    EXPECT_EQ(read_key(), 'a');
    screen().write_at(0, 0, "second");
    EXPECT_EQ(wait_key(10), K_F1);
    EXPECT_EQ(last_key(), K_F1);
    ASSERT_EQ(con->snapshots().size(), 2u);
    EXPECT_EQ(con->snapshots()[0].text(0, 0, 5), "first");
    EXPECT_EQ(con->snapshots()[0].key, 'a');
    EXPECT_EQ(con->snapshots()[1].text(0, 0, 6), "second");
    // The word "second" fills columns 0 to 5, so the cursor rests in column 6.
    EXPECT_EQ(con->snapshots()[1].cursor_col, 6);
}

// Pushed keys come out in the order they went in, ahead of the scripted x, and this holds for
// read_key and wait_key alike.
TEST_F(KeysTest, TypeAheadComesBeforeTheConsole) {
    con->add_keys({'x'});
    push_key(K_ENTER);
    push_key(K_ESC);
    EXPECT_TRUE(key_waiting());
    EXPECT_EQ(read_key(), K_ENTER);
    EXPECT_EQ(wait_key(5), K_ESC);
    EXPECT_EQ(read_key(), 'x');
    EXPECT_EQ(con->snapshots().size(), 1u);  // only the console's key was waited for
    EXPECT_FALSE(key_waiting());

    push_key('q');
    clear_type_ahead();
    con->add_keys({'z'});
    EXPECT_EQ(read_key(), 'z');  // the typed key survives clearing the program's queue
}

TEST_F(KeysTest, TimedWaitRunsOutOnVirtualTimeAcrossMidnight) {
    con->set_time(local(2026, 3, 31, 23, 59, 58));
    EXPECT_EQ(wait_key(5), 0);
    EXPECT_EQ(con->snapshots().size(), 1u);  // one wait, not one per wrap of the day
    EXPECT_EQ(con->snapshots()[0].key, 0);
    // Two seconds are left of 31 March, so a five-second wait ends three seconds into 1 April.
    EXPECT_EQ(con->now(), local(2026, 4, 1, 0, 0, 3));
    EXPECT_EQ(date_text(), "04/01/26");

    // A timeout leaves the last key alone; no waiting for 0 seconds.
    set_last_key(K_F3);
    EXPECT_EQ(wait_key(0), 0);
    EXPECT_EQ(last_key(), K_F3);
    EXPECT_EQ(con->now(), local(2026, 4, 1, 0, 0, 3));
}

// An unlimited read cannot return 0 for a timeout, so with the script used up it gives Esc, and
// the snapshot records that key as well.
TEST_F(KeysTest, WaitWithoutLimitAndNoKeyLeftEndsWithEsc) {
    EXPECT_EQ(read_key(), K_ESC);
    ASSERT_EQ(con->snapshots().size(), 1u);
    EXPECT_EQ(con->snapshots()[0].key, K_ESC);
    // A program that keeps waiting after the script ran out ends the test instead of hanging.
    EXPECT_THROW(
        for (;;) read_key(), std::runtime_error);
}

// Polling returns 0 when the script is empty, where an unlimited read would give Esc.
TEST_F(KeysTest, PollTakesScriptedKeysWithoutSnapshots) {
    con->add_text("ab");
    EXPECT_EQ(con->poll_key(), 'a');
    EXPECT_EQ(con->keys_left(), 1u);
    EXPECT_EQ(con->poll_key(), 'b');
    EXPECT_EQ(con->poll_key(), 0);
    EXPECT_TRUE(con->snapshots().empty());
}

// Two bells written as text and one rung directly make three, and both the console and the screen
// must count them the same.
TEST_F(KeysTest, BellsRingThroughTheConsoleOnce) {
    screen().write("\a\a");
    con->add_keys({'1', '2'});
    read_key();
    screen().bell();
    read_key();
    EXPECT_EQ(con->bells(), 3);
    EXPECT_EQ(screen().bells_rung(), 3);
    // After the reset one more bell must take the console from 3 to 4: the earlier three are not
    // rung again and the new one is not lost.
    screen().reset();
    screen().bell();
    read_key();
    EXPECT_EQ(con->bells(), 4);
}

TEST_F(KeysTest, PressAnyKeyPromptsAtTheCursor) {
    con->add_keys({' '});
    // Writing an empty text just moves the cursor to row 2, column 20, where the 28-character
    // prompt is then expected.
    screen().write_at(2, 20, "");
    press_any_key();
    ASSERT_EQ(con->snapshots().size(), 1u);
    EXPECT_EQ(con->snapshots()[0].text(2, 20, 28), "Press any key to continue...");
    EXPECT_EQ(last_key(), ' ');
}

// alt_letter ignores case and gives 0 for anything it has no letter for, such as '5'. A code
// without a name is printed in hex, so a name always comes back for these cases.
TEST(Keys, NamesAndAltLetters) {
    EXPECT_EQ(alt_letter('d'), K_ALT_D);
    EXPECT_EQ(alt_letter('H'), K_ALT_H);
    EXPECT_EQ(alt_letter('Q'), K_ALT_Q);
    EXPECT_EQ(alt_letter('M'), K_ALT_M);
    EXPECT_EQ(alt_letter('5'), 0);
    struct Case { int code; const char* name; };
    const Case cases[] = {
        {K_F1, "F1"}, {K_F10, "F10"}, {K_SHIFT_F1 + 1, "Shift-F2"}, {K_ALT_F1 + 9, "Alt-F10"},
        {K_ALT_D, "Alt-D"}, {K_ALT_1 + 9, "Alt-0"}, {K_ENTER, "Enter"}, {K_CTRL_C, "Ctrl-C"},
        {'a', "a"}, {K_PGDN, "PgDn"}, {0x8123, "key 0x8123"},
    };
    for (const Case& c : cases) EXPECT_EQ(key_name(c.code), c.name);
}

TEST_F(KeysTest, ClockTextsFollowTheConsoleTime) {
    con->set_time(local(2009, 7, 4, 8, 5, 9));
    EXPECT_EQ(time_text(), "08:05:09");
    EXPECT_EQ(date_text(), "07/04/09");
    EXPECT_EQ(seconds_since_midnight(), 8 * 3600 + 5 * 60 + 9);
    DosDate d = today();
    EXPECT_EQ(d.year, 2009);
    EXPECT_EQ(d.month, 7);
    EXPECT_EQ(d.day, 4);
    // Sixteen hours after 08:05:09 is 00:05:09 on the next day, so the date has to move with the
    // time.
    con->advance(std::chrono::hours(16));
    EXPECT_EQ(time_text(), "00:05:09");
    EXPECT_EQ(date_text(), "07/05/09");

    struct Case { DosDate d; const char* text; };
    // A zero part of a date prints as two blanks. The year is tested whole and not by its last two
    // digits: 2000 gives "00", while year 0 gives blanks.
    const Case cases[] = {
        {{1999, 12, 31}, "12/31/99"}, {{2000, 1, 2}, "01/02/00"},
        {{0, 0, 0}, "  /  /  "},      {{1995, 0, 7}, "  /07/95"},
    };
    for (const Case& c : cases) EXPECT_EQ(date_text(c.d), c.text);
    // In a time zero is a real value, so it prints as "00" and not as blanks.
    EXPECT_EQ(time_text(DosTime{23, 0, 7}), "23:00:07");
}

TEST(Console, DefaultIsHeadlessWithoutKeys) {
    set_console(nullptr);
    EXPECT_FALSE(console().key_pending());
    EXPECT_EQ(console().read_key(1000), 0);
    // The clock shows one second past ten because the read above waited out its 1000 milliseconds
    // in virtual time. This check depends on coming after it.
    EXPECT_EQ(time_text(), "10:00:01");
    EXPECT_EQ(date_text(), "01/15/26");
    set_console(nullptr);
}

}  // namespace
