/*
 * Pins down the string helpers that the box and list tests also use: trimming, comparing, joining,
 * padding and centring. Blanks and tabs are treated differently, and texts end at 255 characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "shared/strings.h"

using namespace kx;

TEST(Strings, TrimTakesTrailingBlanksThenLeadingBlanksAndTabs) {
    struct Case { std::string in, out; };
    const Case cases[] = {
        {"  abc  ", "abc"},
        {"\t \tabc", "abc"},
        {"abc\t", "abc\t"},      // a trailing tab stays
        {" abc \t  ", "abc \t"},  // trailing blanks go only as far as the tab
        {"a  b", "a  b"},
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(trim(c.in), c.out) << '"' << c.in << '"';
    EXPECT_EQ(rtrim("\tab  "), "\tab");
}

// Trailing blanks do not count, as in fixed-width fields; leading blanks, case and a trailing tab
// do.
TEST(Strings, SameIgnoresTrailingBlanksOnEitherSideOnly) {
    EXPECT_TRUE(same("ABC", "ABC   "));
    EXPECT_TRUE(same("ABC  ", "ABC"));
    EXPECT_TRUE(same("", "    "));
    EXPECT_FALSE(same(" ABC", "ABC"));
    EXPECT_FALSE(same("ABC", "abc"));
    EXPECT_FALSE(same("AB", "ABC"));   // exact, not a prefix match
    EXPECT_FALSE(same("ABC\t", "ABC"));
}

TEST(Strings, TextsAreCutAt255) {
    std::string a(200, 'a'), b(100, 'b');
    std::string j = join(a, b);
    ASSERT_EQ(j.size(), 255u);
    // 200 and 100 make 300, so the last 45 b's are lost and 55 stay.
    EXPECT_EQ(j.substr(195), std::string(5, 'a') + std::string(55, 'b'));
    // The first text fills all 255 places, leaving none for the y.
    EXPECT_EQ(join(std::string(300, 'x'), "y"), std::string(255, 'x'));
    EXPECT_EQ(cut255(std::string(256, 'z')).size(), 255u);
    EXPECT_EQ(cut255("short"), "short");
}

TEST(Strings, UpperPadContainsCentre) {
    EXPECT_EQ(upper("a:\\dir\x84z"), "A:\\DIR\x84Z");  // only ASCII letters change
    EXPECT_EQ(pad("abc", 5), "abc  ");
    // pad gives exactly the width asked for, so a longer text is cut.
    EXPECT_EQ(pad("abcdef", 3), "abc");
    EXPECT_TRUE(contains("C:\\HOME", ":\\"));
    EXPECT_FALSE(contains("c:\\home", "HOME"));
    EXPECT_EQ(centre_column("abcde"), 38);  // 40 - 5 div 2
    EXPECT_EQ(centre_start_text("abcd"), std::string(38, ' ') + "abcd");
    // 40 - 60 would be -20; the column stops at 0.
    EXPECT_EQ(centre_column(std::string(120, 'x')), 0);
}
