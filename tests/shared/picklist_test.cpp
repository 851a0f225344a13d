/*
 * Plays key scripts against kx::pick_choose in a window five rows high and checks the choice
 * returned, the rows drawn and the place of the bar. Snapshot i holds the screen before key i
 * takes effect, so the result of a key is seen in the next snapshot, and the one for the closing
 * key shows the final state. The list, the caller's choice and kx::pick_first_shown outlive a
 * single call, which the tests for keeping the position build on.
 */
#include <string>

#include "headless.h"
#include "shared/picklist.h"

using namespace rt;
using kx::pick_choose;

namespace {

// Window rows 5..9 (five rows), columns 10..19.
constexpr int kTop = 5, kLeft = 10, kBottom = 9, kRight = 19, kWidth = 10;

std::string item_text(int n) { return "Item " + std::to_string(n); }

// Owns one list per test: make() frees an earlier one before building the next, and TearDown frees
// the last. The base TearDown is called by hand because the override replaces it.
class PickList : public Headless {
protected:
    kx::PickList* list = nullptr;
    void make(int n) {
        if (list) kx::pick_free(list);
        list = kx::pick_create();
        for (int i = 1; i <= n; ++i) kx::pick_add(list, item_text(i));
    }
    void TearDown() override {
        kx::pick_free(list);
        Headless::TearDown();
    }
    // Each call gets a new console and a blank screen, so the snapshot numbers count from this
    // call. The choice goes in and out through the reference; keep is the flag for holding the
    // window's position.
    int choose(const std::vector<int>& keys, int& choice, bool keep = false) {
        start(keys);
        return pick_choose(list, kTop, kLeft, kBottom, kRight, choice, false, keep);
    }
    // The window's rows as the user saw them at snapshot i.
    std::vector<std::string> window(size_t i) {
        std::vector<std::string> rows;
        for (int r = kTop; r <= kBottom; ++r) rows.push_back(shots().at(i).text(kLeft, r, kWidth));
        return rows;
    }
    // Builds the five rows expected with item first at the top: (8, 12) gives items 8 to 12, (1,
    // 3) gives three items and two blank rows.
    std::vector<std::string> expect_rows(int first, int count) {
        std::vector<std::string> rows;
        for (int r = 0; r < kBottom - kTop + 1; ++r)
            rows.push_back(first + r <= count ? kx::pad(item_text(first + r), kWidth)
                                              : std::string(kWidth, ' '));
        return rows;
    }
    // Finds the bar by the enhanced colour in the window's left column; -1 means no row has it.
    int bar_row(size_t i) {
        for (int r = kTop; r <= kBottom; ++r)
            if (shots().at(i).attr(kLeft, r) == scr().enhanced()) return r;
        return -1;
    }
};

}  // namespace

TEST_F(PickList, FewerItemsThanRowsLeavesTheRestBlank) {
    make(3);
    int choice = 1;
    EXPECT_EQ(choose({K_ENTER}, choice), 1);
    EXPECT_EQ(window(0), expect_rows(1, 3));
    EXPECT_EQ(bar_row(0), kTop);
    EXPECT_EQ(shots()[0].attr(kLeft, kTop + 1), 0x31);
    EXPECT_EQ(shots()[0].attr(kRight, kBottom), 0x31);  // blank rows in the standard colour
}

TEST_F(PickList, DownOnTheLastAndUpOnTheFirstChangeNothing) {
    make(3);
    int choice = 1;
    EXPECT_EQ(choose({K_UP, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_ENTER}, choice), 3);
    EXPECT_EQ(shots()[1].cells, shots()[0].cells);  // Up at the top
    EXPECT_EQ(shots()[5].cells, shots()[4].cells);  // Down at the end
    EXPECT_EQ(bar_row(4), kTop + 2);
}

TEST_F(PickList, MovesAndPages) {
    make(12);
    // choice is the item returned, first the item in the top row at the end. With 12 items and
    // five rows, first can be 8 at most.
    struct Case { std::vector<int> keys; int choice, first; };
    const Case cases[] = {
        {{K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_ENTER}, 6, 2},  // scrolls by one
        {{K_PGDN, K_ENTER}, 6, 6},
        {{K_PGDN, K_PGDN, K_ENTER}, 11, 8},  // first + span past the count: filled from below
        {{K_PGDN, K_PGDN, K_PGDN, K_ENTER}, 12, 8},
        {{K_END, K_ENTER}, 12, 8},
        {{K_END, K_UP, K_UP, K_UP, K_UP, K_UP, K_ENTER}, 7, 7},  // Up scrolls at the top row
        {{K_END, K_PGUP, K_ENTER}, 7, 3},
        {{K_END, K_PGUP, K_PGUP, K_ENTER}, 2, 1},
        {{K_END, K_HOME, K_ENTER}, 1, 1},
    };
    for (const Case& c : cases) {
        int choice = 1;
        EXPECT_EQ(choose(c.keys, choice), c.choice);
        EXPECT_EQ(kx::pick_first_shown, c.first);
        const size_t last = shots().size() - 1;
        EXPECT_EQ(window(last), expect_rows(c.first, 12)) << "choice " << c.choice;
        // The bar's row follows from both numbers: choice 11 with first 8 is three rows below the
        // top.
        EXPECT_EQ(bar_row(last), kTop + c.choice - c.first);
    }
}

TEST_F(PickList, PgDnNearTheEndStopsOnTheLastItemWithTheWindowFull) {
    make(7);
    int choice = 1;
    // Three Downs reach item 4. A page further would be item 9 of 7, so the choice stops at 7 and
    // the window at 3 to 7.
    EXPECT_EQ(choose({K_DOWN, K_DOWN, K_DOWN, K_PGDN, K_ENTER}, choice), 7);
    EXPECT_EQ(window(4), expect_rows(3, 7));
    EXPECT_EQ(bar_row(4), kBottom);
}

TEST_F(PickList, OneLineMoveRewritesOnlyTwoRows) {
    make(12);
    int choice = 1;
    // Down inside the window, then Down at the bottom row, which scrolls.
    choose({K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_ENTER}, choice);
    // Counts the screen rows that differ after the first Down: the row the bar left and the row it
    // moved to.
    int changed = 0;
    for (int r = 0; r < kRows; ++r) {
        bool differs = false;
        for (int c = 0; c < kCols; ++c)
            differs |= !(shots()[1].cells[r * kCols + c] == shots()[0].cells[r * kCols + c]);
        changed += differs;
    }
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(window(5), expect_rows(2, 12));
    EXPECT_EQ(bar_row(5), kBottom);
    // Nothing outside the window moves with the scroll.
    EXPECT_EQ(shots()[5].row_text(kTop - 1), std::string(kCols, ' '));
    EXPECT_EQ(shots()[5].text(kRight + 1, kTop, 5), "     ");
}

TEST_F(PickList, KeepPositionKeepsTheWindowUnlessTheChoiceIsOne) {
    make(12);
    int choice = 1;
    // PgDn puts item 6 at the top and Down moves to 7, so a kept window shows the bar in its
    // second row.
    choose({K_PGDN, K_DOWN, K_ENTER}, choice);
    ASSERT_EQ(choice, 7);
    ASSERT_EQ(kx::pick_first_shown, 6);

    EXPECT_EQ(choose({K_ENTER}, choice, true), 7);
    EXPECT_EQ(window(0), expect_rows(6, 12));
    EXPECT_EQ(bar_row(0), kTop + 1);

    choice = 1;
    choose({K_ENTER}, choice, true);
    EXPECT_EQ(kx::pick_first_shown, 1);

    choice = 40;  // beyond the count: back to the top
    EXPECT_EQ(choose({K_ENTER}, choice, true), 1);
    EXPECT_EQ(window(0), expect_rows(1, 12));

    // End leaves items 8 to 12 in the window, so item 5 lies above it.
    choose({K_END, K_ENTER}, choice);
    choice = 5;  // no longer in the window: the window moves to it
    EXPECT_EQ(choose({K_ENTER}, choice, true), 5);
    EXPECT_EQ(bar_row(0), kTop + choice - kx::pick_first_shown);

    // The choice goes in as 12, yet Enter returns 1: without the flag the incoming choice does not
    // count.
    choose({K_END, K_ENTER}, choice);
    EXPECT_EQ(choose({K_ENTER}, choice), 1);  // without the flag: from the top again
    EXPECT_EQ(kx::pick_first_shown, 1);
}

TEST_F(PickList, OtherKeysAndEsc) {
    make(4);
    int choice = 1;
    // Without the flag another key is ignored.
    EXPECT_EQ(choose({'x', K_F2, K_DOWN, K_ENTER}, choice), 2);
    EXPECT_EQ(last_key(), K_ENTER);
    // With it, the key returns the choice and becomes the last key.
    choice = 3;
    EXPECT_EQ(choose({K_DOWN, K_F2}, choice, true), 4);
    EXPECT_EQ(last_key(), K_F2);
    // Down had moved to item 2, but Esc still returns 0 and clears the caller's choice.
    EXPECT_EQ(choose({K_DOWN, K_ESC}, choice), 0);
    EXPECT_EQ(choice, 0);
    EXPECT_EQ(last_key(), K_ESC);
}

TEST_F(PickList, ShowOnlyDrawsAndReadsNothing) {
    make(3);
    int choice = 2;
    // Called without choose(), which passes false for show-only. No key is read and so no snapshot
    // is taken; the checks read the live screen.
    start({K_ENTER});
    EXPECT_EQ(pick_choose(list, kTop, kLeft, kBottom, kRight, choice, true, true), 2);
    EXPECT_TRUE(shots().empty());
    EXPECT_EQ(con->keys_left(), 1u);
    EXPECT_EQ(scr().text(kLeft, kTop + 2, kWidth), kx::pad("Item 3", kWidth));
    EXPECT_EQ(scr().attr(kLeft, kTop + 1), scr().enhanced());
}

TEST_F(PickList, ControlCharactersInAnItemStayInItsRow) {
    list = kx::pick_create();
    kx::pick_add(list, "AB\rCD\a");
    kx::pick_add(list, "second");
    int choice = 1;
    // Down takes the bar off the first item, so its row is checked after being redrawn. The
    // carriage return and the bell must land as plain characters in their cells.
    choose({K_DOWN, K_ENTER}, choice);
    EXPECT_EQ(shots()[1].text(kLeft, kTop, 6), "AB\rCD\a");
    EXPECT_EQ(shots()[1].text(kLeft - 2, kTop, 2), "  ");
    EXPECT_EQ(scr().bells_rung(), 0);
}

TEST_F(PickList, EmptyListGivesNothing) {
    make(0);
    int choice = 1;
    // The moves find nothing to move to, and Enter returns 0 as Esc does.
    EXPECT_EQ(choose({K_DOWN, K_END, K_ENTER}, choice), 0);
    EXPECT_EQ(window(2), expect_rows(1, 0));
    EXPECT_EQ(kx::pick_item(list, 1), "");
}
