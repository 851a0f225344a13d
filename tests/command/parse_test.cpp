// The pure text rules: redirection cut out of a line and the name masks of COPY and REN.
#include <gtest/gtest.h>

#include "command/parse.h"

namespace {

TEST(Redirections, TargetsAttachedOrApartQuotesProtect) {
    // rest is what must remain of the line once the redirections are cut out. An empty in or out
    // means that side is not redirected.
    struct Case {
        const char* line;
        const char* rest;
        const char* in;
        const char* out;
        bool append;
    };
    // Blanks before a redirection stay: cutting both from "sz -b %F <COM1 >COM1" leaves two at the
    // end. With two output targets the later one wins, and a > inside quotes is plain text.
    const Case cases[] = {
        {"ECHO +++>COM1", "ECHO +++", "", "COM1", false},
        {"sz -b %F <COM1 >COM1", "sz -b %F  ", "COM1", "COM1", false},
        {"ECHO a >> LOG.TXT", "ECHO a ", "", "LOG.TXT", true},
        {"ECHO a > ONE > TWO", "ECHO a  ", "", "TWO", false},
        {"ECHO \"a>b\" > \"C:\\OUT.TXT\"", "ECHO \"a>b\" ", "", "C:\\OUT.TXT", false},
    };
    for (auto& c : cases) {
        // take_redirections shortens the string it is given, so it works on a copy, and a new
        // Redirect keeps one case's targets out of the next.
        std::string text = c.line;
        cmd::Redirect r;
        ASSERT_TRUE(cmd::take_redirections(text, r)) << c.line;
        EXPECT_EQ(text, c.rest) << c.line;
        EXPECT_EQ(r.in, c.in) << c.line;
        EXPECT_EQ(r.out, c.out) << c.line;
        EXPECT_EQ(r.append, c.append) << c.line;
    }
    // An operator with no target after it makes the whole call fail.
    std::string bad = "ECHO a >";
    cmd::Redirect r;
    EXPECT_FALSE(cmd::take_redirections(bad, r));
}

TEST(Masks, QuestionKeepsStarFillsOthersReplace) {
    const std::pair<const char*, const char*> cases[] = {
        {"*.BAK", "REPORT.BAK"}, {"*", "REPORT.DOC"},  {"?X*.*", "RXPORT.DOC"},
        {"NEW.*", "NEW.DOC"},    {"*.", "REPORT"},     {"A??.T", "AEP.T"},
    };
    for (auto& [mask, want] : cases) EXPECT_EQ(cmd::apply_mask(mask, "REPORT.DOC"), want) << mask;
    EXPECT_EQ(cmd::apply_mask("*.BAK", "README"), "README.BAK");
}

TEST(Expansion, TypedLinesKeepUnknownPercents) {
    auto var = [](const std::string& n) -> std::optional<std::string> {
        if (n == "HOME") return std::string("C:\\HOME");
        return std::nullopt;
    };
    // The text between the first two percent signs, "V IN (", names no variable. The first sign
    // therefore stays, and the second must still be free to open %HOME%.
    EXPECT_EQ(cmd::expand_typed("FOR %V IN (%HOME%) DO ECHO %V 100%", var),
              "FOR %V IN (C:\\HOME) DO ECHO %V 100%");
    // Arguments count from zero, so %1 is "x" and not "B". A doubled percent becomes one, and %9,
    // which was not passed, becomes nothing.
    EXPECT_EQ(cmd::expand_batch("%1 %HOME% 100%% [%9]", {"B", "x"}, var), "x C:\\HOME 100% []");
}

}  // namespace
