// The built program: exit codes, the usage text, the fatal-error screen, and its tables as
// another dBASE reader sees them.
#include <gtest/gtest.h>

#include "runtime/dbf/dbf.h"
#include "sorvik_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class Program : public SorvikTree {};

std::string today_text() {
    std::time_t now = std::time(nullptr);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", std::localtime(&now));
    return buf;
}

TEST_F(Program, UsageEndsWith10) {
    for (const char* args : {"", "/?", "-h", "*.EXE -SD /H"}) {
        RunResult r = run_binary(args);
        EXPECT_EQ(r.code, 10) << args;
        Lines l = lines_of(r.out);
        ASSERT_EQ(l.size(), 23u) << args;
        EXPECT_EQ(l[0], "       Usage is  SORVIK [-SF -SD -DD -QQ -PATH *.EXE, '-IMPORT file', *.C, -H?]");
        EXPECT_EQ(l[15], "");
        EXPECT_EQ(l[16], "        The default is to collect directory names in Directry.dbf");
        // One empty row between the usage and the banner, as the screen has it.
        EXPECT_EQ(l[20], "") << args;
        EXPECT_EQ(l[21], "       SORVIK   Version 2.8   Compiled August 19, 1994") << args;
        EXPECT_FALSE(exists(".work/DIRECTRY.DBF")) << args;
    }
}

TEST_F(Program, EditAloneOnAnEmptyList) {
    RunResult r = run_binary("-ED");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(lines_of(r.out).back(), "Its empty");
    EXPECT_TRUE(exists(".work/DIRECTRY.DBF"));
    EXPECT_FALSE(exists(".work/FILELIST.DBF"));
    EXPECT_FALSE(exists(".work/DIRLIST.FDX"));
    r = run_binary("-EF -QQ");  // not alone: the walk runs, the editor lists without a terminal
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(exists(".work/FILELIST.DBF"));
}

TEST_F(Program, DamagedTableGivesTheFatalScreen) {
    const std::string damaged[] = {
        std::string("\x03\x5e\x01\x01\x05\x00\x00\x00\x41\x00\x65\x00", 12),  // cut short
        std::string(300, '\xff'),
    };
    for (const auto& bytes : damaged) {
        std::ofstream(host(".work/DIRECTRY.DBF"), std::ios::binary) << bytes;
        RunResult r = run_binary("-QQ -SD");
        EXPECT_EQ(r.code, 99);
        Lines l = lines_of(r.err);
        ASSERT_EQ(l.size(), 4u) << r.err;
        EXPECT_EQ(l[1].rfind(" Fatal Error:  ", 0), 0u) << l[1];
        EXPECT_GT(l[1].size(), 15u);
        EXPECT_EQ(l[3], " Sorry about that.  Please consider reporting the problem to technical support");
        EXPECT_FALSE(exists(".work/DIRLIST.FDX"));
    }
}

// sorvik -SF | head: the reader goes away long before the walk ends; the walk still finishes,
// the table holds every file and the index files are cleaned up.
TEST_F(Program, AReaderThatStopsEarlyDoesNotCutTheWalkShort) {
    fs::create_directories(host("many"));
    for (int i = 0; i < 3000; ++i) std::ofstream(host("many/F" + std::to_string(i) + ".TXT")) << "x";
    fs::copy_file(SORVIK_BIN, host(".work/sorvik"), fs::copy_options::skip_existing);
    std::string cmd = "cd '" + host(".work") + "' && env KORVANEX_DRIVES='C=" + root + "' '" +
                      host(".work/sorvik") + "' -SF -XF '*.*' 2>/dev/null </dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    char first[64];
    ASSERT_GT(std::fread(first, 1, sizeof first, p), 0u);
    int st = pclose(p);  // the reader is gone from here on
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    EXPECT_FALSE(exists(".work/DIRLIST.FDX"));
    EXPECT_FALSE(exists(".work/filesndx.FDX"));
    std::string error;
    auto t = rt::dbf::Table::open_host(host(".work/FILELIST.DBF"), &error);
    ASSERT_TRUE(t) << error;
    EXPECT_GE(t->record_count(), 3000u);
}

TEST_F(Program, TablesOpenInAnotherReader) {
    build_tree();
    RunResult r = run_binary("-QQ COMEXE");
    ASSERT_EQ(r.code, 0) << r.err;
    // The header lengths, then each table's fields and records as python3-dbf reads them.
    std::string d = slurp(".work/DIRECTRY.DBF"), f = slurp(".work/FILELIST.DBF");
    ASSERT_GE(d.size(), 12u);
    ASSERT_GE(f.size(), 12u);
    auto u16 = [](const std::string& s, int at) {
        return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
    };
    EXPECT_EQ(d[0], 3);
    EXPECT_EQ(u16(d, 8), 65);
    EXPECT_EQ(u16(d, 10), 101);
    EXPECT_EQ(f[0], 3);
    EXPECT_EQ(u16(f, 8), 161);
    EXPECT_EQ(u16(f, 10), 114);
    std::string script = root + "/.read.py";
    std::ofstream(script) << R"(import sys, dbf
for name in sys.argv[1:]:
    t = dbf.Table(name)
    t.open()
    print(t.field_names, [t.field_info(n)[:3] for n in t.field_names])
    for r in t:
        print([str(v).strip() if not hasattr(v, 'strftime') else v.strftime('%Y%m%d') for v in r])
    t.close()
)";
    std::string cmd = "/usr/bin/python3 " + script + " " + host(".work/DIRECTRY.DBF") + " " +
                      host(".work/FILELIST.DBF") + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    ASSERT_EQ(pclose(p), 0) << text;
    Lines l = lines_of(text);
    ASSERT_EQ(l.size(), 1u + 4u + 1u + 8u) << text;
    EXPECT_EQ(l[0], "['dir_name'] [(67, 100, 0)]") << text;
    EXPECT_EQ(l[1], "['C:\\\\']");
    EXPECT_EQ(l[4], "['C:\\\\DOS\\\\SUB']");
    EXPECT_EQ(l[5], "['filename', 'filesize', 'filedate', 'selected'] "
                    "[(67, 100, 0), (78, 4, 0), (68, 8, 0), (67, 1, 0)]");
    // Physical order is the walk's order.
    EXPECT_EQ(l[6], "['C:\\\\APPS\\\\NEW.EXE', '1', '19940616', 'Y']");
    EXPECT_EQ(l[9], "['C:\\\\DOS\\\\FORMAT.EXE', '39', '" + today_text() + "', 'Y']");
}

}  // namespace
