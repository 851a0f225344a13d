#include "runtime/textfile/textfile.h"

#include "tests/dosfs/tmp_drive.h"

using rt::CtrlZ;
using rt::TextReadOptions;
using Lines = std::vector<std::string>;

namespace {

struct Case {
    std::string bytes;
    CtrlZ z;
    Lines lines;
};

std::vector<Case> cases() {
    const std::string l300(300, 'x'), l255(255, 'y');
    return {
        {"a\r\nb\r\n", CtrlZ::AfterLineEnd, {"a", "b"}},
        {"a\nb\n", CtrlZ::AfterLineEnd, {"ab"}},  // LF is no line end
        {"a\n\rb\n\r", CtrlZ::AfterLineEnd, {"a", "b"}},
        {"a\r\rb", CtrlZ::AfterLineEnd, {"a", "", "b"}},  // last line needs no end
        {"abc\r", CtrlZ::AfterLineEnd, {"abc"}},           // no empty piece after it
        {"", CtrlZ::AfterLineEnd, {}},
        // Ctrl-Z after a line end, even across an LF, ends the file.
        {"a\r\n\x1A" "b\r\n", CtrlZ::AfterLineEnd, {"a"}},
        {"a\r\n\x1A" "b\r\n", CtrlZ::Anywhere, {"a"}},
        {"a\r\n\x1A" "b\r\n", CtrlZ::Ignore, {"a", "\x1A" "b"}},
        {"\x1A" "abc", CtrlZ::AfterLineEnd, {}},
        // Inside a line it depends on the variant.
        {"ab\x1A" "cd\r\nef", CtrlZ::AfterLineEnd, {"ab\x1A" "cd", "ef"}},
        {"ab\x1A" "cd\r\nef", CtrlZ::Anywhere, {"ab"}},
        // Long lines go on as the next line; exactly 255 is one line.
        {l300 + "\r\n", CtrlZ::AfterLineEnd, {l300.substr(0, 255), l300.substr(255)}},
        {l255 + "\r\nz", CtrlZ::AfterLineEnd, {l255, "z"}},
        {l255 + l255, CtrlZ::AfterLineEnd, {l255, l255}},
        // The cut is no line end: a Ctrl-Z right after it is text.
        {l255 + "\x1A" "q", CtrlZ::AfterLineEnd, {l255, "\x1A" "q"}},
    };
}

}  // namespace

class TextFiles : public TmpDrive {};

TEST_F(TextFiles, ReadersAgreeOnEveryCase) {
    int n = 0;
    for (const auto& c : cases()) {
        TextReadOptions opt{c.z, 255};
        SCOPED_TRACE(n);
        EXPECT_EQ(rt::split_text_lines(c.bytes, opt), c.lines);
        std::string name = "T";
        name += std::to_string(n++);
        name += ".TXT";
        write(name, c.bytes);
        EXPECT_EQ(rt::read_text_lines(name, opt), c.lines);
        rt::TextReader r;
        ASSERT_TRUE(r.open(name, opt));
        Lines got;
        std::string line;
        while (r.next(line)) got.push_back(line);
        EXPECT_EQ(got, c.lines);
        EXPECT_FALSE(r.next(line));
    }
}

TEST_F(TextFiles, ReaderStreamsPastItsBuffer) {
    std::string bytes;
    for (int i = 0; i < 20000; ++i) {
        bytes += "line ";
        bytes += std::to_string(i);
        bytes += "\r\n";
    }
    write("BIG.TXT", bytes);
    rt::TextReader r;
    ASSERT_TRUE(r.open("big.txt"));
    std::string line;
    int count = 0;
    while (r.next(line)) {
        ASSERT_EQ(line.substr(0, 5), "line ");
        ASSERT_EQ(line.substr(5), std::to_string(count));
        ++count;
    }
    EXPECT_EQ(count, 20000);
}

TEST_F(TextFiles, OpenFailures) {
    mkdirs("SUB");
    EXPECT_EQ(rt::read_text_lines("NONE.TXT"), std::nullopt);
    EXPECT_EQ(rt::read_text_lines("SUB"), std::nullopt);
    rt::TextReader r;
    EXPECT_FALSE(r.open("NONE\\X.TXT"));
    std::string line;
    EXPECT_FALSE(r.next(line));
    rt::TextWriter w;
    EXPECT_FALSE(w.open("NONE\\X.TXT"));
    EXPECT_FALSE(w.write_line("lost"));
    EXPECT_FALSE(w.close());
    EXPECT_FALSE(rt::write_text_lines("NONE\\X.TXT", {"a"}));
}

TEST_F(TextFiles, WriteReplacesThroughATemporaryFile) {
    write("list.up", "old\r\n");
    ::chmod(host("list.up").c_str(), 0640);
    ASSERT_TRUE(rt::write_text_lines("LIST.UP", {"C:\\A.TXT", "", "C:\\B.TXT"}));
    EXPECT_EQ(slurp("list.up"), "C:\\A.TXT\r\n\r\nC:\\B.TXT\r\n");
    struct stat st;
    ASSERT_EQ(::stat(host("list.up").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file keeps its mode
    // New files get the name as given; nothing is left beside them.
    ASSERT_TRUE(rt::write_text_lines("FILES.UP", {}));
    EXPECT_EQ(slurp("FILES.UP"), "");
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(root)) (void)e, ++entries;
    EXPECT_EQ(entries, 2u);
    // A read-only file is not replaced, as DOS refuses it.
    ::chmod(host("list.up").c_str(), 0444);
    EXPECT_FALSE(rt::write_text_lines("LIST.UP", {"new"}));
    EXPECT_EQ(slurp("list.up"), "C:\\A.TXT\r\n\r\nC:\\B.TXT\r\n");
}

TEST_F(TextFiles, WriteThroughALinkKeepsTheLink) {
    mkdirs("real");
    write("real/target.txt", "old\r\n");
    std::filesystem::create_symlink("real/target.txt", host("link.txt"));
    ASSERT_TRUE(rt::write_text_lines("LINK.TXT", {"new"}));
    EXPECT_TRUE(std::filesystem::is_symlink(host("link.txt")));
    EXPECT_EQ(slurp("real/target.txt"), "new\r\n");
}

TEST_F(TextFiles, WriterCreatesAndAppends) {
    {
        rt::TextWriter w;
        ASSERT_TRUE(w.open("DIRECTRY"));
        EXPECT_TRUE(w.write_line("C:\\"));
        EXPECT_TRUE(w.close());
    }
    {
        rt::TextWriter w;
        ASSERT_TRUE(w.open("directry", true));
        EXPECT_TRUE(w.write_line("C:\\DOS"));
    }  // the destructor closes
    EXPECT_EQ(slurp("DIRECTRY"), "C:\\\r\nC:\\DOS\r\n");
}

// A file left by another program may end in Ctrl-Z or without a line end; what we append
// must still read as lines of its own.
TEST_F(TextFiles, AppendAfterCtrlZOrAnOpenLine) {
    const struct {
        const char* old;
        Lines lines;
    } cases[] = {
        {"a\r\n\x1A", {"a", "new"}},
        {"a\r\n\x1A\x1A", {"a", "new"}},
        {"a", {"a", "new"}},
        {"a\r\n", {"a", "new"}},
        {"", {"new"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string name = "A";
        name += std::to_string(n++);
        write(name, c.old);
        rt::TextWriter w;
        ASSERT_TRUE(w.open(name, true));
        ASSERT_TRUE(w.write_line("new"));
        ASSERT_TRUE(w.close());
        EXPECT_EQ(rt::read_text_lines(name), c.lines) << name;
    }
}
