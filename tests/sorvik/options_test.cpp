// The command line: substring tests, the import cut, the 4-character cut and "-DATE".
#include <gtest/gtest.h>

#include "sorvik/options.h"

namespace {

const rt::DosDate kToday{1994, 6, 20};

struct LineCase {
    const char* line;
    const char* pattern;
    const char* on;  // options expected on, as letters: see flags() below
};

std::string flags(const sv::Options& o) {
    std::string s;
    auto f = [&](bool b, const char* n) {
        if (b) s += std::string(s.empty() ? "" : " ") + n;
    };
    f(o.help, "help");
    f(o.path, "path");
    f(o.local, "local");
    f(o.dir, "dir");
    f(o.add, "add");
    f(o.ef, "ef");
    f(o.ed, "ed");
    f(o.date, "date");
    f(o.sf, "sf");
    f(o.sd, "sd");
    f(o.dd, "dd");
    f(o.quiet, "q");
    f(o.import, "import");
    f(o.xf, "xf");
    f(o.xfn, "xfn");
    f(o.xd, "xd");
    f(o.xdn, "xdn");
    f(o.zap, "z");
    return s;
}

TEST(Options, WordsAndPatternLeftovers) {
    const LineCase cases[] = {
        {"", "", "help"},
        {"/?", "", "help"},
        {"-H", "", "help"},
        {"C:*.EXE /H", "", "help"},
        {"-DIR -QQ -XD -Z -SD", "SD", "dir sd q xd z"},
        {"-SD", "", "sd"},
        {"*.EXE -SF", "*.EXE", "sf"},
        {"-PATH", "H", "path"},
        {"-LOCAL *.*", "AL *.*", "local"},
        {"-DATE06/15/94", "E06/15/94", "date"},
        {"-XDN -XFN", "", "xf xfn xd xdn"},
        {"COMEXE -ADD -DD", "COMEXE", "add dd"},
        {"C:*.COM", "C:*.COM", ""},
        // The import clause goes before the last group of tests: -SF in the name counts,
        // -Z does not.
        {"-IMPORT X-SF.TXT", "", "sf import"},
        {"-IMPORT A-Z.TXT", "", "import"},
        {"-IMPORT A-Z.TXT -Z", "", "import z"},
        {"-IMPORT LIST.TXT MORE -SD", "MORE", "sd import"},
        {"-IMPORT", "", "import"},
        // A name that also stands before the option word: the cut takes the one after it.
        {"LIST -IMPORT LIST", "LIST", "import"},
    };
    for (const auto& c : cases) {
        sv::Options o = sv::parse_command_line(c.line, kToday);
        EXPECT_EQ(flags(o), c.on) << c.line;
        if (!o.help) {
            EXPECT_EQ(o.pattern, c.pattern) << c.line;
        }
    }
}

TEST(Options, ImportNameAndLineLength) {
    sv::Options o = sv::parse_command_line("-SD -IMPORT  C:\\LISTS\\IN.TXT  -XD", kToday);
    EXPECT_EQ(o.import_name, "C:\\LISTS\\IN.TXT");
    EXPECT_TRUE(o.xd);
    EXPECT_EQ(o.pattern, "");
    EXPECT_EQ(sv::parse_command_line("-ED", kToday).line_len, 3u);
    EXPECT_EQ(sv::parse_command_line("-ED -SD", kToday).line_len, 7u);
}

TEST(Options, DateLimit) {
    const struct {
        const char* line;
        long days;
    } cases[] = {
        {"-DATE06/15/94", 5},
        {"-DATE6/15/94 -SD", 5},
        {"-DATE 06/15/1994", 5},
        {"-DATE06/20/94", 0},
        {"-DATE06/21/94", -1},   // a later date: no filter
        {"-DATE12/31/93", 171},
        {"-DATE02/29/94", 0},    // no such day
        {"-DATE13/01/94", 0},
        {"-DATE", 0},
        {"-DATEX", 0},
        {"-DATE06-15-94", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sv::read_date_limit(c.line, kToday), c.days) << c.line;
    EXPECT_EQ(sv::parse_command_line("-DATE06/15/94", kToday).date_limit, 5);
}

}  // namespace
