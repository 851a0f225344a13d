// A small tree as drive C for SORVIK, and ways to run it: in-process, and as the built
// program. The program and its tables live in a hidden directory, which no walk enters, so
// the tables never show up among the files they collect.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/dosfs/dosfs.h"
#include "runtime/screen/screen.h"
#include "sorvik/display.h"
#include "sorvik/run.h"

namespace fs = std::filesystem;

// Builds a temporary directory tree as drive C, runs SORVIK on it and hands back the exit code
// with the two output texts. SetUp makes just the root and the work directory; a test that wants
// the standard files calls build_tree() itself. run() calls the program's entry point in this
// process, while run_binary() starts the built program through the shell. Environment, current
// directory, drives, console and display are shared by the whole process, so run() sets them up
// anew and TearDown clears up after the test.
struct RunResult {
    int code = -1;
    std::string out, err;
};

// Treats eol as the end of a line and not as a separator: "a\nb\n" and "a\nb" both give a and b,
// while "\n\na" gives two empty lines and a. Empty text gives no lines. An empty eol is not
// allowed, since b would never move forward.
inline std::vector<std::string> lines_of(const std::string& text, const char* eol = "\n") {
    std::vector<std::string> out;
    std::string e = eol;
    size_t b = 0;
    while (b < text.size()) {
        size_t n = text.find(e, b);
        if (n == std::string::npos) {
            out.push_back(text.substr(b));
            break;
        }
        out.push_back(text.substr(b, n - b));
        b = n + e.size();
    }
    return out;
}

class SorvikTree : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override {
        char tmpl[] = "/tmp/sorvik_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = fs::canonical(tmpl).string();
        // getenv returns null for an unset variable, and a std::string cannot be built from null.
        const char* p = std::getenv("PATH");
        saved_path_ = p ? p : "";
        fs::create_directories(host(".work"));
    }
    void TearDown() override {
        ::chdir("/");
        setenv("PATH", saved_path_.c_str(), 1);
        // Entries cannot be removed from a directory without write permission, and build_tree()
        // takes it from one, so the owner's rights are given back first.
        for (auto& e : fs::recursive_directory_iterator(root))
            if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root);
        unsetenv("KORVANEX_DRIVES");
        rt::dos::reset_drives();
        // Replaces the console a test may have installed, so that the next test does not inherit
        // it.
        rt::set_console(sv::plain_console());
    }

    std::string host(const std::string& rel) const { return root + "/" + rel; }
    void file(const std::string& rel, size_t size) const {
        fs::create_directories(fs::path(host(rel)).parent_path());
        std::ofstream(host(rel), std::ios::binary) << std::string(size, 'x');
    }
    void touch(const std::string& rel, int y, int m, int d) const {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = d;
        tm.tm_hour = 12;
        // Lets mktime work out whether daylight saving time applies. Noon keeps the time well away
        // from either end of the day.
        tm.tm_isdst = -1;
        utimbuf t{std::mktime(&tm), std::mktime(&tm)};
        ::utime(host(rel).c_str(), &t);
    }
    // Binary mode keeps CR LF as written. A file that cannot be opened reads as an empty string,
    // the same as an empty file.
    std::string slurp(const std::string& rel) const {
        std::ifstream in(host(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& rel) const { return fs::exists(host(rel)); }

    // The standard tree: files of every kind the walk tells apart.
    void build_tree() {
        // The expected lists show sizes in whole K, cut down but at least 1: 3000 bytes give 2,
        // 40000 give 39, and 10 give 1. Files of size 0 are not listed at all.
        file("root.exe", 10);
        file("root.com", 2000);
        file("readme.txt", 5);
        file("noext", 1500);
        file("empty.exe", 0);
        file(".hidden.exe", 10);
        file("ro.exe", 10);
        fs::permissions(host("ro.exe"), fs::perms::owner_write, fs::perm_options::remove);
        file("dos/edit.com", 3000);
        file("dos/format.exe", 40000);
        file("dos/sub/deep.exe", 100);
        file("dos/sub/notes", 0);
        file("apps/old.exe", 1024);
        touch("apps/old.exe", 1994, 6, 15);
        file("apps/new.exe", 1025);
        touch("apps/new.exe", 1994, 6, 16);
        {
            std::ofstream big(host("apps/big.dat"), std::ios::binary);
        }
        // 50 MB is 51200 K, which the list shows as 9999.
        fs::resize_file(host("apps/big.dat"), 50u << 20);  // sparse, past what 4 digits hold
        file(".secret/x.exe", 10);
        file("locked/y.exe", 10);
        // Done after y.exe is created, as nothing can be added once the write permission is gone.
        fs::permissions(host("locked"), fs::perms::owner_write, fs::perm_options::remove);
    }

    // The DOS path of a host directory below the root ("" is the root).
    std::string dos(const std::string& rel) const {
        auto d = rt::dos::to_dos(rel.empty() ? root : host(rel));
        return d ? *d : std::string();
    }
    std::string work_dos() const { return dos(".work"); }

    // In-process run from cwd (below the root), the program file in the work directory.
    RunResult run(const std::string& tail, const std::string& cwd = ".work",
                  std::unique_ptr<rt::Console> console = nullptr) {
        setenv("KORVANEX_DRIVES", ("C=" + root).c_str(), 1);
        std::string dir = host(cwd);
        EXPECT_EQ(::chdir(dir.c_str()), 0);
        setenv("PWD", dir.c_str(), 1);
        rt::dos::reset_drives();
        // The reset comes before the capture pointers and the console choice are set, so that
        // nothing from an earlier run remains and these settings hold.
        sv::reset_display();
        RunResult r;
        sv::display().capture = &r.out;
        sv::display().capture_err = &r.err;
        if (console) {
            sv::display().ui = sv::Ui::Console;
            rt::set_console(std::move(console));
        } else {
            sv::display().ui = sv::Ui::Plain;
            rt::set_console(sv::plain_console());
        }
        rt::screen().reset();
        // Names the program in the work directory whatever cwd is, which is why the tables are
        // found there even when a run starts elsewhere. The file need not exist for an in-process
        // run.
        std::string argv0 = host(".work/sorvik");
        r.code = sv::run(tail, argv0.c_str());
        // Drops the display's pointers into r before the function returns.
        sv::reset_display();
        return r;
    }

    // The built program, with its output in files.
    RunResult run_binary(const std::string& args, const std::string& cwd = ".work",
                         const std::string& env = "") {
        fs::copy_file(SORVIK_BIN, host(".work/sorvik"), fs::copy_options::skip_existing);
        // Names with a leading dot, which the walk passes over, because the shell creates both
        // files in the root before the program starts.
        std::string o = root + "/.out", e = root + "/.err";
        // The paths are in single quotes, but args and env go to the shell as they are, so a
        // caller has to quote special characters. env takes NAME=value words. Input from /dev/null
        // keeps the program from waiting for a terminal.
        std::string cmd = "cd '" + host(cwd) + "' && env KORVANEX_DRIVES='C=" + root + "' " +
                          env + " '" + host(".work/sorvik") + "' " + args + " >'" + o +
                          "' 2>'" + e + "' </dev/null";
        int st = std::system(cmd.c_str());
        RunResult r;
        r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = slurp(".out");
        r.err = slurp(".err");
        fs::remove(o);
        fs::remove(e);
        return r;
    }

private:
    std::string saved_path_;
};
