/*
 * Checks a DOS view of host directories: wildcard matching, 8.3 aliases, attributes, drives with
 * their own current directories, path translation both ways and the saved state. The fixtures
 * build real entries under a temporary root, and the tests read them back through DOS-style calls.
 * The drive table and the current directories belong to the process, so change_dir, select_drive
 * and map_drives decide what the relative paths after them mean. Some tests change directories
 * behind the cache, through a shell or host calls, to prove that stale listings and held
 * directories are noticed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "runtime/dosfs/dosnames.h"
#include "tests/dosfs/tmp_drive.h"

using namespace rt::dos;
namespace fs = std::filesystem;

namespace {

// Keeps the order of the entries, so a comparison with a list of names checks the sorting as well.
std::vector<std::string> names(const std::vector<FindEntry>& es) {
    std::vector<std::string> out;
    for (auto& e : es) out.push_back(e.name);
    return out;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(Wildcards, MatchOnTheEightAndThreeFields) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // The results are those of comparing an 8-character and a 3-character field padded with
    // blanks, where "?" also accepts a blank. So "AB?" matches AB, but "A?C" fails on AC because
    // its C meets a blank. A pattern without a dot accepts any extension, while "*." accepts only
    // names that have none.
    const Case cases[] = {
        {"*.DO?", "X.DO", true},       {"*.DO?", "X.DOC", true},
        {"*.DO?", "X.DOT", true},      {"*.DO?", "X.DAT", false},
        {"*.DO?", "X", false},         {"*.", "README", true},
        {"*.", "README.TXT", false},   {"*", "README.TXT", true},
        {"*", "README", true},         {"*.*", "README", true},
        {"AB?", "AB", true},           {"A?C", "AC", false},
        {"?", "A", true},              {"?", "AB", false},
        {"readme.*", "README.TXT", true},  // either case
        {"R*E.TXT", "RX.DOC", false},  {"R*E.TXT", "RX.TXT", true},  // "*" ends its field
        {"LONGFILENAME.TXT", "LONGFILE.TXT", true},  // cut to 8 + 3
        {"README.TXT", "README.TX", false},
        {"S*.BAT", "SEND.BAT", true},  {"S*.BAT", "RECEIVE.BAT", false},
        {"*.*", ".", true},            {"*.*", "..", true},
        {"*.", "..", true},            {"*.TXT", ".", false},
        {"", "A", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
    EXPECT_TRUE(has_wildcards("A*.B"));
    // Wildcards are found behind a drive and directories too.
    EXPECT_TRUE(has_wildcards("C:\\X\\A?"));
    EXPECT_FALSE(has_wildcards("C:\\X\\A.B"));
}

class Names83 : public TmpDrive {};

TEST_F(Names83, AliasesAndTheWayBack) {
    struct Case {
        Names hosts;                              // one directory's entries
        std::map<std::string, std::string> dos;  // host name -> DOS name
    };
    // An alias drops blanks and characters DOS does not allow, keeps up to six letters and adds a
    // number; the extension is cut to three. "a+b c.txt" becomes ABC~1.TXT: it gets a number
    // because characters were lost, though ABC would fit. Only the last dot starts an extension,
    // so archive.tar.gz gives ARCHIV~1.GZ, and a leading dot is dropped.
    std::vector<Case> cases = {
        {{"readme.txt"}, {{"readme.txt", "README.TXT"}}},
        {{"Holiday photos.jpeg"}, {{"Holiday photos.jpeg", "HOLIDA~1.JPE"}}},
        {{"longfilename1.txt", "longfilename2.txt"},
         {{"longfilename1.txt", "LONGFI~1.TXT"}, {"longfilename2.txt", "LONGFI~2.TXT"}}},
        // Case twins: the first in byte order keeps the plain name.
        {{"Readme.txt", "README.TXT"},
         {{"README.TXT", "README.TXT"}, {"Readme.txt", "README~1.TXT"}}},
        {{".profile"}, {{".profile", "PROFIL~1"}}},
        {{"archive.tar.gz"}, {{"archive.tar.gz", "ARCHIV~1.GZ"}}},
        {{"a+b c.txt"}, {{"a+b c.txt", "ABC~1.TXT"}}},
        {{"caf\xc3\xa9.txt"}, {{"caf\xc3\xa9.txt", "CAF~1.TXT"}}},
        // An alias never takes a real DOS name.
        {{"HOLIDA~1.JPE", "Holiday photos.jpeg"},
         {{"HOLIDA~1.JPE", "HOLIDA~1.JPE"}, {"Holiday photos.jpeg", "HOLIDA~2.JPE"}}},
    };
    // Two-digit numbers shrink the stem.
    Case many;
    // Ten names with the same first letters, numbered in order. LONGNA~9 fills the eight places
    // with six letters and two signs; ~10 needs three, so only LONGN is left.
    for (int i = 1; i <= 10; ++i) {
        char n[32];
        snprintf(n, sizeof n, "longname%02d.txt", i);
        many.hosts.push_back(n);
    }
    // Only the ninth and tenth are listed, since the change in length happens between them.
    many.dos = {{"longname09.txt", "LONGNA~9.TXT"}, {"longname10.txt", "LONGN~10.TXT"}};
    cases.push_back(many);

    int k = 0;
    for (const auto& c : cases) {
        // A directory for each case keeps the entries of one from affecting the alias numbers of
        // another.
        std::string dir = "case";
        dir += std::to_string(k++);
        mkdirs(dir);
        for (auto& h : c.hosts) write(dir + "/" + h);
        std::map<std::string, std::string> seen;
        // Mask 0x3F lets hidden entries through, which .profile needs because of its leading dot.
        for (auto& e : find_all(dir + "\\*.*", 0x3F))
            if (e.name != "." && e.name != "..")
                seen[e.host_path.substr(e.host_path.rfind('/') + 1)] = e.name;
        // The listing, dos_name, to_host and to_dos must all agree on the alias; otherwise a name
        // shown in a listing could not be opened, or would open another file.
        for (auto& [h, d] : c.dos) {
            EXPECT_EQ(seen[h], d) << h;
            EXPECT_EQ(dos_name(host(dir), h), d) << h;
            std::string dos_path = "C:\\" + upper(dir) + "\\" + d;
            EXPECT_EQ(to_host(dos_path), host(dir + "/" + h)) << dos_path;
            EXPECT_EQ(to_dos(host(dir + "/" + h)), dos_path) << h;
        }
    }
    // A DOS name finds its entry in any case.
    EXPECT_EQ(to_host("case1\\holida~1.jpe"), host("case1/Holiday photos.jpeg"));
}

TEST_F(Names83, SameDirectoryGivesSameAliasesEveryRun) {
    // Created in an order that is neither host byte order nor DOS name order, so the expected list
    // cannot come about by order of creation.
    for (const char* n : {"zeta long name.txt", "alpha long name.txt", "Beta long name.txt"})
        write(n);
    auto first = names(find_all("*.*", 0x3F));
    reset_drives();  // a new run: empty caches
    EXPECT_EQ(names(find_all("*.*", 0x3F)), first);
    // Numbered in host byte order: "Beta" < "alpha" < "zeta".
    EXPECT_EQ(first, (Names{"ALPHAL~1.TXT", "BETALO~1.TXT", "ZETALO~1.TXT"}));
}

class Attributes : public TmpDrive {
protected:
    // Makes one entry of each kind under D: a plain file of 5 bytes, a read-only one, a hidden
    // one, a fifo, a link to nothing and a link to a directory.
    void SetUp() override {
        TmpDrive::SetUp();
        mkdirs("d/sub");
        write("d/plain.txt", "hello");
        write("d/ro.txt");
        ::chmod(host("d/ro.txt").c_str(), 0444);
        write("d/.hidden");
        ASSERT_EQ(mkfifo(host("d/fifo").c_str(), 0644), 0);
        fs::create_symlink("nowhere", host("d/dead"));
        // The target is relative to the link's own directory, so this leads to d/sub.
        fs::create_directory_symlink("sub", host("d/lnk"));
    }
};

TEST_F(Attributes, MaskDecidesWhichEntriesShow) {
    struct Case {
        uint8_t mask;
        Names expect;  // in DOS name order, "." and ".." first
    };
    // Hidden, system and directory bits add entries to the ordinary files, which show under every
    // mask here. The read-only and archive bits filter nothing: RO.TXT appears even with mask 0.
    const Case cases[] = {
        {0x00, {"PLAIN.TXT", "RO.TXT"}},
        {A_READONLY | A_ARCHIVE, {"PLAIN.TXT", "RO.TXT"}},
        {A_HIDDEN, {"HIDDEN~1", "PLAIN.TXT", "RO.TXT"}},
        {A_SYSTEM, {"DEAD", "FIFO", "PLAIN.TXT", "RO.TXT"}},
        {A_DIRECTORY, {".", "..", "LNK", "PLAIN.TXT", "RO.TXT", "SUB"}},
        {0x3F, {".", "..", "DEAD", "FIFO", "HIDDEN~1", "LNK", "PLAIN.TXT", "RO.TXT", "SUB"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(find_all("D\\*.*", c.mask)), c.expect) << int(c.mask);

    // Looking up a name that was not listed gives 0, so a missing entry fails its comparison
    // below.
    std::map<std::string, int> attr;
    for (auto& e : find_all("D\\*.*", 0x3F)) attr[e.name] = e.attr;
    EXPECT_EQ(attr["."], A_DIRECTORY);
    EXPECT_EQ(attr[".."], A_DIRECTORY);
    EXPECT_EQ(attr["PLAIN.TXT"], A_ARCHIVE);
    EXPECT_EQ(attr["RO.TXT"], A_ARCHIVE | A_READONLY);
    EXPECT_EQ(attr["HIDDEN~1"], A_ARCHIVE | A_HIDDEN);
    EXPECT_EQ(attr["FIFO"], A_SYSTEM);
    EXPECT_EQ(attr["DEAD"], A_SYSTEM);
    EXPECT_EQ(attr["SUB"], A_DIRECTORY);
    EXPECT_EQ(attr["LNK"], A_DIRECTORY);  // a link to a directory is one
}

TEST_F(Attributes, DotEntriesOutsideTheRootOnly) {
    // The root shows no dot entries, even with a mask that allows directories.
    EXPECT_EQ(names(find_all("C:\\*.*", 0x3F)), Names{"D"});
    // "*." keeps only names without an extension, so PLAIN.TXT and RO.TXT drop out of the nine
    // entries while the dot entries stay.
    EXPECT_EQ(names(find_all("D\\*.", 0x3F)),
              (Names{".", "..", "DEAD", "FIFO", "HIDDEN~1", "LNK", "SUB"}));
    // "." is the directory itself, ".." its parent.
    auto all = find_all("D\\SUB\\*.*", 0x3F);
    // Has to hold before all[0] and all[1] are read.
    ASSERT_EQ(names(all), (Names{".", ".."}));
    EXPECT_EQ(all[0].host_path, host("d/sub"));
    EXPECT_EQ(all[1].host_path, host("d"));
}

TEST_F(Attributes, FinderWalksTheSameEntries) {
    ASSERT_EQ(change_dir("D"), true);
    Finder f;
    Names got;
    // The pattern is relative, so it searches D, entered just above. entry() is read only after
    // first() or next() has returned true.
    for (bool ok = f.first("*.TXT", 0); ok; ok = f.next()) got.push_back(f.entry().name);
    EXPECT_EQ(got, (Names{"PLAIN.TXT", "RO.TXT"}));
    EXPECT_FALSE(f.next());
    EXPECT_EQ(f.entry().name, "RO.TXT");  // stays on the last entry
    // The same Finder can start a new search. No match and a missing directory both give false.
    EXPECT_FALSE(f.first("*.NONE", 0x3F));
    EXPECT_FALSE(f.first("C:\\MISSING\\*.*", 0x3F));
}

// The walk's pair in one call: the same outcome as change_dir and then first() for each kind
// of target, and nothing changed when the change fails.
TEST_F(Attributes, CdAndFirstDoesWhatTheTwoCallsDo) {
    // Gives the "*.TXT" search in SUB something to find.
    write("d/sub/x.txt");
    struct Case {
        const char* from;
        const char* dir;
        const char* pattern;
        uint8_t mask;
    };
    // The targets are relative, absolute, parent, root and linked directories, then a missing one,
    // a file, an unmapped drive and a bare "C:", which changes nothing. In the last case the
    // change works but the search finds nothing.
    const Case cases[] = {
        {"C:\\", "D", "*.*", 0x3F},          {"C:\\", "C:\\D\\SUB", "*.*", 0x3F},
        {"C:\\D", "SUB", "*.TXT", 0},        {"C:\\D\\SUB", "..", "*.*", A_DIRECTORY},
        {"C:\\D\\SUB", "\\", "*.*", 0x3F}, {"C:\\D", "LNK", "*.*", 0x3F},
        {"C:\\D", "MISSING", "*.*", 0x3F},   {"C:\\D", "PLAIN.TXT", "*.*", 0x3F},
        {"C:\\D", "Q:\\", "*.*", 0x3F},    {"C:\\D", "C:", "*.TXT", 0},
        {"C:\\D", "SUB", "*.NONE", 0x3F},
    };
    // Everything a caller can observe. The comparison covers all four members, so a failed change
    // must also leave found false and the path as it was.
    struct Outcome {
        bool changed, found;
        std::string path;
        Names names;
        bool operator==(const Outcome&) const = default;
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(change_dir(c.from));
        Finder f;
        Outcome one{};
        one.changed = f.cd_and_first(c.dir, c.pattern, c.mask, &one.found);
        one.path = current_path();
        if (one.changed)
            for (bool ok = one.found; ok; ok = f.next()) one.names.push_back(f.entry().name);

        // Back to the same start, or the second way would begin where the first one ended.
        ASSERT_TRUE(change_dir(c.from));
        Finder g;
        Outcome two{};
        two.changed = change_dir(c.dir);
        two.path = current_path();
        if (two.changed) {
            two.found = g.first(c.pattern, c.mask);
            for (bool ok = two.found; ok; ok = g.next()) two.names.push_back(g.entry().name);
        }
        EXPECT_TRUE(one == two) << c.from << " + " << c.dir << ": " << one.path << " vs " << two.path;
    }
    ASSERT_TRUE(change_dir("C:\\D"));
    Finder f;
    bool found = true;
    // With a failed change the current directory must be the old one, not some directory partway
    // along.
    EXPECT_FALSE(f.cd_and_first("MISSING", "*.*", 0x3F, &found));
    EXPECT_EQ(current_path(), "C:\\D");
}

TEST_F(Attributes, SizeAndLocalDateTime) {
    // tm_year counts from 1900 and tm_mon from 0, so 94 and 5 stand for June 1994, which the DOS
    // date gives as 1994 and 6.
    struct tm tm{};
    tm.tm_year = 94;
    tm.tm_mon = 5;
    tm.tm_mday = 16;
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 30;
    // Lets mktime work out whether summer time applies; a fixed value could shift the expected
    // hour by one.
    tm.tm_isdst = -1;
    // The first value is the access time, the second the modification time. Both are set alike.
    struct timespec ts[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, host("d/plain.txt").c_str(), ts, 0), 0);
    auto e = rt::dos::stat("D\\PLAIN.TXT");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->size, 5u);
    EXPECT_EQ(e->date.year, 1994);
    EXPECT_EQ(e->date.month, 6);
    EXPECT_EQ(e->date.day, 16);
    EXPECT_EQ(e->time.hour, 13);
    EXPECT_EQ(e->time.minute, 45);
    EXPECT_EQ(e->time.second, 30);
}

// A lazy listing shows the same names and masks; a file's details come when asked for, and
// then equal what an eager listing gives, also for a file that changed in between.
TEST_F(Attributes, LazyListingReadsFileDetailsOnRequest) {
    // 0x16 adds hidden, system and directory entries (2 + 4 + 16) to the ordinary files.
    for (uint8_t mask : {uint8_t(0x00), uint8_t(0x16)}) {
        SCOPED_TRACE(int(mask));
        rt::dos::Finder lazy;
        lazy.lazy_files(true);
        bool more = lazy.first("D\\*.*", mask);
        // The file grows from 5 to 8 bytes. The eager listing below is made after this, so
        // details() must read the file now to agree with it.
        write("d/plain.txt", "changed!");  // after the listing, before the details
        std::vector<FindEntry> eager = find_all("D\\*.*", mask);
        size_t i = 0;
        for (; more; more = lazy.next(), ++i) {
            // Stops before eager[i] goes past the end if the lazy listing is longer; the count
            // after the loop catches a shorter one.
            ASSERT_LT(i, eager.size());
            const FindEntry& e = lazy.entry();
            EXPECT_EQ(e.name, eager[i].name);
            if (!e.detailed) {
                // The read-only bit may not be known before details() is called, so it is left out
                // of this comparison and checked afterwards.
                EXPECT_EQ(e.attr & ~A_READONLY, eager[i].attr & ~A_READONLY) << e.name;
            }
            ASSERT_TRUE(lazy.details()) << e.name;
            EXPECT_TRUE(lazy.entry().detailed);
            EXPECT_EQ(lazy.entry().attr, eager[i].attr) << e.name;
            EXPECT_EQ(lazy.entry().size, eager[i].size) << e.name;
            EXPECT_EQ(lazy.entry().date.year, eager[i].date.year) << e.name;
        }
        EXPECT_EQ(i, eager.size());
        // Puts the 5 bytes back, so that the second mask starts from the same file.
        write("d/plain.txt", "hello");
    }
    // A file gone between the listing and the details is told, not invented.
    rt::dos::Finder lazy;
    lazy.lazy_files(true);
    ASSERT_TRUE(lazy.first("D\\PLAIN.TXT", 0));
    EXPECT_FALSE(lazy.entry().detailed);
    fs::remove(host("d/plain.txt"));
    EXPECT_FALSE(lazy.details());
}

TEST_F(Attributes, OrdinaryFileTest) {
    struct Case {
        const char* path;
        bool file, dir;
    };
    // An ordinary file is one that mask 0 would show: read-only passes, but hidden and system
    // entries do not. A pattern is not a name, so "*.TXT" is false although files match it. A link
    // to a directory counts as a directory.
    const Case cases[] = {
        {"D\\PLAIN.TXT", true, false}, {"d\\plain.txt", true, false},
        {"D\\RO.TXT", true, false},    {"D\\HIDDEN~1", false, false},
        {"D\\FIFO", false, false},     {"D\\SUB", false, true},
        {"D\\LNK", false, true},       {"D\\*.TXT", false, false},
        {"D\\PLAIN.TX?", false, false}, {"D\\NONE.TXT", false, false},
        {"C:\\", false, true},         {"D\\SUB\\..", false, true},
        {"Q:\\PLAIN.TXT", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_exists(c.path), c.file) << c.path;
        EXPECT_EQ(dir_exists(c.path), c.dir) << c.path;
    }
}

class Drives : public TmpDrive {};

TEST_F(Drives, TableCurrentDriveAndSelection) {
    mkdirs("c");
    mkdirs("d/work");
    // The letters may be in either case and a slash at the end of a root is dropped. The second
    // argument is the host directory to start in.
    map_drives("c=" + root + "/c;D=" + root + "/d/", root + "/d/work");
    ASSERT_EQ(drives().size(), 2u);
    // Drives are numbered from A = 0, so C is 2, D is 3 and the unmapped E is 4.
    EXPECT_EQ(drives()[0].number, 2);
    EXPECT_EQ(drives()[1].host_root, root + "/d");
    EXPECT_EQ(current_path(), "D:\\WORK");
    // The starting directory lies on D, so C begins at its root.
    EXPECT_EQ(current_dir(2), "\\");
    EXPECT_FALSE(select_drive(4));  // E: is not mapped
    EXPECT_EQ(current_drive(), 3);
    EXPECT_TRUE(select_drive(2));
    EXPECT_EQ(current_path(), "C:\\");
    EXPECT_EQ(current_dir(3), "\\WORK");  // each drive keeps its own
    EXPECT_FALSE(drive_exists(0));
    EXPECT_EQ(to_host("D:\\WORK"), root + "/d/work");
    EXPECT_EQ(to_host("E:\\X"), std::nullopt);
}

TEST_F(Drives, CwdOutsideEveryDriveStartsAtTheFirstRoot) {
    mkdirs("c");
    mkdirs("d");
    mkdirs("elsewhere");
    // D is named first in the text, yet the start is C:\, because the first drive is the one with
    // the lowest letter.
    map_drives("D=" + root + "/d;C=" + root + "/c", root + "/elsewhere");
    EXPECT_EQ(current_path(), "C:\\");
}

TEST_F(Drives, DefaultIsTheWholeHostAsC) {
    mkdirs("Work Dir");
    unsetenv("KORVANEX_DRIVES");
    ASSERT_EQ(::chdir(host("Work Dir").c_str()), 0);
    // chdir does not update PWD, so the variable is set to match.
    setenv("PWD", host("Work Dir").c_str(), 1);
    reset_drives();
    ASSERT_EQ(drives().size(), 1u);
    // An empty root means that a host path such as /tmp follows the drive directly, as C:\TMP.
    EXPECT_EQ(drives()[0].host_root, "");
    EXPECT_EQ(to_host(current_path()), host("Work Dir"));
    EXPECT_EQ(current_path().rfind("C:\\TMP\\", 0), 0u) << current_path();
    // "Work Dir" without its blank would fit in eight places, but a changed name always takes a
    // number.
    EXPECT_EQ(current_path().substr(current_path().rfind('\\')), "\\WORKDI~1");
}

TEST_F(Drives, NestedRootsTakeTheLongest) {
    mkdirs("usb/x");
    map_drives("C=" + root + ";D=" + root + "/usb");
    // usb/x lies under both roots. C would give C:\USB\X, but the longer root of D wins. The
    // host's own root lies under neither, so it has no DOS path.
    EXPECT_EQ(to_dos(host("usb/x")), "D:\\X");
    EXPECT_EQ(to_dos(host("usb")), "D:\\");
    EXPECT_EQ(to_dos("/"), std::nullopt);
}

class ChangeDir : public TmpDrive {
protected:
    // The root of D is a directory inside C, which lets the steps below tell the two current
    // directories apart.
    void SetUp() override {
        TmpDrive::SetUp();
        mkdirs("a/b");
        mkdirs("dd/x");
        write("a/file.txt");
        map_drives("C=" + root + ";D=" + root + "/dd");
    }
};

TEST_F(ChangeDir, Semantics) {
    struct Step {
        const char* cd;
        bool ok;
        const char* c_dir;  // C's directory afterwards
    };
    // Each step starts where the one before it left off. Going up from the root succeeds and stays
    // there, "/" works as a separator, and a failed change leaves the directory alone. "C:A" is
    // taken from C's own current directory, and "C:" alone succeeds without moving.
    const Step steps[] = {
        {"A", true, "\\A"},       {"b", true, "\\A\\B"},     {"..", true, "\\A"},
        {".", true, "\\A"},       {"\\", true, "\\"},        {"a\\b\\.", true, "\\A\\B"},
        {"\\A", true, "\\A"},     {"/a/b", true, "\\A\\B"},   {"..\\..", true, "\\"},
        {"..", true, "\\"},       {"MISSING", false, "\\"},  {"A\\FILE.TXT", false, "\\"},
        {"C:A", true, "\\A"},     {"C:", true, "\\A"},       {"Q:\\", false, "\\A"},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(change_dir(s.cd), s.ok) << s.cd;
        EXPECT_EQ(current_dir(2), s.c_dir) << s.cd;
    }
    // Another drive's directory changes alone; the current drive stays.
    EXPECT_TRUE(change_dir("D:\\X"));
    EXPECT_EQ(current_dir(3), "\\X");
    EXPECT_EQ(current_path(), "C:\\A");
    // absolute() works on the text: \X\Y does not exist on D. It starts from the named drive's
    // current directory, puts the name in capitals, stops at the root when ".." goes too far and
    // drops a backslash at the end.
    EXPECT_EQ(absolute("D:y"), "D:\\X\\Y");
    EXPECT_EQ(absolute("file.txt"), "C:\\A\\FILE.TXT");
    EXPECT_EQ(absolute("..\\..\\.."), "C:\\");
    EXPECT_EQ(absolute("\\A\\B\\"), "C:\\A\\B");
}

TEST_F(ChangeDir, ToHostKeepsANewNameAsGiven) {
    // A name that does not exist yet keeps its letters as typed, while the existing directory A
    // takes its host spelling, a. Only the last part may be new: the directory above it has to
    // exist.
    EXPECT_EQ(to_host("A\\NewFile.TXT"), host("a/NewFile.TXT"));
    EXPECT_EQ(to_host("a\\file.txt"), host("a/file.txt"));
    EXPECT_EQ(to_host("MISSING\\NEW.TXT"), std::nullopt);
    EXPECT_EQ(to_host("A\\FILE.TXT\\NEW.TXT"), std::nullopt);  // a file is no parent
    EXPECT_EQ(to_host("C:\\"), root);
}

class Changes : public TmpDrive {};

// Another process changes a directory we have read: the next look must see it.
TEST_F(Changes, DirectoryChangedByAnotherProcessIsSeen) {
    write("one.txt");
    EXPECT_EQ(names(find_all("*.*", 0)), Names{"ONE.TXT"});
    // Asks for the name before it exists, so that a remembered "not there" would show up as a
    // failure below.
    EXPECT_FALSE(file_exists("TWO.TXT"));
    ASSERT_EQ(std::system(("touch '" + host("two.txt") + "' && rm '" + host("one.txt") + "'").c_str()), 0);
    EXPECT_TRUE(file_exists("TWO.TXT"));
    EXPECT_EQ(names(find_all("*.*", 0)), Names{"TWO.TXT"});
}

// With a coarse clock a change can leave the directory's mtime as it was; a read made in the
// same second as that mtime is not trusted.
TEST_F(Changes, ReadInTheSameSecondAsTheChangeIsNotTrusted) {
    write("one.txt");
    struct stat before;
    ASSERT_EQ(::stat(root.c_str(), &before), 0);
    EXPECT_FALSE(file_exists("TWO.TXT"));  // cached now
    write("two.txt");
    // Puts the old times back on the directory, so its mtime gives no sign that two.txt was added.
    struct timespec ts[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, root.c_str(), ts, 0), 0);
    EXPECT_TRUE(file_exists("TWO.TXT"));
}

// Directories on the way to the last path resolved are held open between calls. Another
// process swapping one of them for a new directory of the same name must be seen at once, even
// when the parent's mtime says nothing changed (a change in the same tick, or a clock set back).
TEST_F(Changes, HeldDirectoryReplacedUnderItsNameIsSeen) {
    mkdirs("A/B");
    write("A/B/old.txt");
    // An hour old, so the rule about reads in the same second does not apply and the first listing
    // can be kept.
    struct timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (const char* d : {"", "A", "A/B"}) ASSERT_EQ(utimensat(AT_FDCWD, host(d).c_str(), old, 0), 0);
    ASSERT_TRUE(change_dir("C:\\A\\B"));
    EXPECT_EQ(names(find_all("*.*", 0)), Names{"OLD.TXT"});

    // The old A lives on as X, so a directory held open still works and still shows old.txt. Only
    // checking the name again reveals the new one.
    std::string cmd = "cd '" + root + "' && mv A X && mkdir -p A/B && touch A/B/new.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Hides the swap from a comparison of the root's mtime.
    ASSERT_EQ(utimensat(AT_FDCWD, root.c_str(), old, 0), 0);

    // The relative search goes through the current directory and the next one through a full path;
    // both must reach the new B.
    EXPECT_EQ(names(find_all("*.*", 0)), Names{"NEW.TXT"});
    EXPECT_EQ(names(find_all("C:\\A\\B\\*.*", 0)), Names{"NEW.TXT"});
    EXPECT_FALSE(file_exists("C:\\A\\B\\OLD.TXT"));
    EXPECT_EQ(to_host("C:\\A\\B\\NEW.TXT"), host("A/B/new.txt"));

    ASSERT_EQ(std::system(("rm -r '" + host("A") + "'").c_str()), 0);
    // Once A is gone, a held directory must not keep the path alive.
    EXPECT_FALSE(change_dir("C:\\A\\B"));
    EXPECT_TRUE(find_all("C:\\A\\B\\*.*", 0x3F).empty());
}

// The held directories are the program's own: children must not inherit them, and a new drive
// table lets them go (a drive that is unmounted must not stay busy because of us).
TEST_F(Changes, HeldDirectoriesStayOutOfChildrenAndGoWithTheDriveTable) {
    mkdirs("A/B");
    ASSERT_TRUE(change_dir("C:\\A\\B"));
    // Lists this process's open descriptors whose target lies under the test root, read from
    // /proc. The descriptor used to read /proc points elsewhere and is not counted.
    auto fds_into_root = [&] {
        std::vector<int> out;
        for (auto& e : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            auto target = fs::read_symlink(e.path(), ec);
            if (!ec && target.string().rfind(root, 0) == 0)
                out.push_back(std::stoi(e.path().filename().string()));
        }
        return out;
    };
    auto held = fds_into_root();
    // Without a held directory the check of the close-on-exec flags would pass with nothing to
    // look at.
    ASSERT_FALSE(held.empty());
    for (int fd : held) EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
    map_drives("C=" + host("A"));
    EXPECT_TRUE(fds_into_root().size() <= 1u);  // at most the new root
    // The test root lies below /tmp, but a descriptor for /tmp itself does not start with the
    // root's path, so none may be left.
    map_drives("C=/tmp", "/tmp");
    EXPECT_TRUE(fds_into_root().empty());
}

// The steps depend on each other: NEWDIR is made, filled, emptied and removed, and each refused
// call must leave the directory fit for the next step.
TEST_F(Changes, FileOperations) {
    EXPECT_TRUE(make_dir("NEWDIR"));
    EXPECT_FALSE(make_dir("newdir"));  // already there
    EXPECT_TRUE(fs::is_directory(host("NEWDIR")));
    write("NEWDIR/a.txt");
    EXPECT_FALSE(remove_dir("NEWDIR"));  // not empty
    // Gives both names with their directory, since the current directory is the root.
    EXPECT_TRUE(rt::dos::rename("NEWDIR\\A.TXT", "NEWDIR\\B.TXT"));
    EXPECT_TRUE(file_exists("NEWDIR\\B.TXT"));
    EXPECT_FALSE(file_exists("NEWDIR\\A.TXT"));
    write("NEWDIR/c.txt");
    EXPECT_FALSE(rt::dos::rename("NEWDIR\\B.TXT", "NEWDIR\\C.TXT"));  // never over a file
    EXPECT_EQ(slurp("NEWDIR/c.txt"), "x");
    EXPECT_FALSE(erase("NEWDIR"));  // files only
    ::chmod(host("NEWDIR/c.txt").c_str(), 0444);
    EXPECT_FALSE(erase("NEWDIR\\C.TXT"));  // read-only
    ::chmod(host("NEWDIR/c.txt").c_str(), 0644);
    EXPECT_TRUE(erase("NEWDIR\\C.TXT"));
    EXPECT_TRUE(erase("newdir\\b.txt"));
    EXPECT_FALSE(erase("NEWDIR\\B.TXT"));
    // Makes NEWDIR empty and current at once, so only its being the current directory can stop the
    // removal that follows.
    ASSERT_TRUE(change_dir("NEWDIR"));
    EXPECT_FALSE(remove_dir("C:\\NEWDIR"));  // the current directory stays
    ASSERT_TRUE(change_dir(".."));
    EXPECT_TRUE(remove_dir("NEWDIR"));
    EXPECT_FALSE(fs::exists(host("NEWDIR")));
    EXPECT_GT(free_space(), 0u);
    EXPECT_GT(free_memory(), 0u);
}

class Program : public TmpDrive {
protected:
    void SetUp() override {
        TmpDrive::SetUp();
        mkdirs("bin");
        mkdirs("comm");
        write("bin/korvanex-real");
        ::chmod(host("bin/korvanex-real").c_str(), 0755);
        // The link and its target have different names and directories, so the result shows which
        // of the two was used.
        fs::create_symlink("../bin/korvanex-real", host("comm/korvanex"));
    }
};

TEST_F(Program, PathThroughALinkIsNotFollowed) {
    // Following the link would give a path in C:\BIN. The absolute, relative and dotted forms and
    // the bare name found through PATH must all give the link's place.
    EXPECT_EQ(program_path(host("comm/korvanex").c_str()), "C:\\COMM\\KORVANEX");
    EXPECT_EQ(program_path("comm/korvanex"), "C:\\COMM\\KORVANEX");
    EXPECT_EQ(program_path("./comm/../comm/korvanex"), "C:\\COMM\\KORVANEX");
    const char* old = getenv("PATH");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    // The first directory does not exist, so the search has to go on to the second.
    setenv("PATH", (host("nothing") + ":" + host("comm")).c_str(), 1);
    EXPECT_EQ(program_path("korvanex"), "C:\\COMM\\KORVANEX");
    setenv("PATH", saved.c_str(), 1);
}

TEST_F(Program, OutsideEveryDriveFallsBackUnderTheFirstRoot) {
    // The test binary itself lies outside drive C too, so both fallbacks are used.
    std::string p = program_path("/usr/bin/env");
    EXPECT_EQ(p.rfind("C:\\", 0), 0u) << p;
    // Looks for a second backslash after "C:\". There must be none, so the name stands directly
    // under the root.
    EXPECT_EQ(p.find('\\', 3), std::string::npos) << p;
    EXPECT_GT(p.size(), 3u);
}

TEST_F(Program, DosPathEnv) {
    mkdirs("Long Name Dir");
    const char* old = getenv("PATH");
    std::string saved = old ? old : "";
    // /usr/bin lies on no drive and the empty element names nothing, so both are left out. The
    // last directory loses its slash and takes its alias.
    setenv("PATH", (host("bin") + ":/usr/bin::" + host("Long Name Dir") + "/").c_str(), 1);
    EXPECT_EQ(dos_path_env(), "C:\\BIN;C:\\LONGNA~1");
    setenv("PATH", saved.c_str(), 1);
}

class State : public TmpDrive {
protected:
    void SetUp() override {
        TmpDrive::SetUp();
        mkdirs("c/home/ann");
        mkdirs("d/x");
        map_drives("C=" + root + "/c;D=" + root + "/d");
    }
};

TEST_F(State, RoundTrip) {
    ASSERT_TRUE(change_dir("\\HOME\\ANN"));
    ASSERT_TRUE(change_dir("D:\\X"));
    ASSERT_TRUE(select_drive(3));
    std::string s = save_state();
    // The current drive comes first, then each drive with its own directory, all separated by
    // semicolons.
    EXPECT_EQ(s, "D;C=\\HOME\\ANN;D=\\X");
    // Both drives are moved to their roots and C is selected, so load_state has to restore all
    // three parts.
    ASSERT_TRUE(change_dir("\\"));
    ASSERT_TRUE(select_drive(2));
    ASSERT_TRUE(change_dir("\\"));
    EXPECT_TRUE(load_state(s));
    EXPECT_EQ(save_state(), s);
    EXPECT_TRUE(load_state("c;c=\\home\\ann;d=\\"));  // either case
    EXPECT_EQ(save_state(), "C;C=\\HOME\\ANN;D=\\");
    // D was last set to its root, so ending in D:\X proves that the variable was read.
    setenv(kStateEnv, "D;D=\\X", 1);
    load_state_from_env();
    unsetenv(kStateEnv);
    EXPECT_EQ(current_path(), "D:\\X");
}

TEST_F(State, MalformedTextChangesNothing) {
    ASSERT_TRUE(change_dir("\\HOME"));
    std::string before = save_state();
    // Among these are an empty text, missing separators, an unmapped or invalid drive, a directory
    // without its leading backslash, a two-letter drive and a control character. Several begin
    // with a sound part, so the state may change only after the whole text has been accepted.
    for (const char* bad : {"", "CC", "E;C=\\", "1;C=\\", "C;C=X", "C;C\\", "C;=\\",
                            "C;CC=\\", "C;C=\\\x01", ";C=\\"}) {
        EXPECT_FALSE(load_state(bad)) << bad;
        EXPECT_EQ(save_state(), before) << bad;
    }
    // Sound text naming a directory that is gone keeps that drive where it was.
    EXPECT_TRUE(load_state("D;C=\\GONE;D=\\X"));
    // C stays in \HOME because \GONE does not exist, while the current drive and D's directory are
    // still taken from the text.
    EXPECT_EQ(save_state(), "D;C=\\HOME;D=\\X");
}
