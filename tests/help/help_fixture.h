// A temporary drive C with the home directory C:\COMM, a headless console, fresh settings,
// and help databases built from small rows.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "korvanex/frame/settings.h"
#include "korvanex/help/help.h"
#include "korvanex/help/help_internal.h"
#include "runtime/console/console.h"
#include "runtime/dbf/dbf.h"
#include "runtime/dosfs/dosfs.h"
#include "runtime/fields/fields.h"
#include "runtime/keys/keys.h"
#include "runtime/screen/screen.h"
#include "shared/colours.h"

// Rows name only the fields a case is about (designated initializers); the rest keep defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace helptest {

namespace fs = std::filesystem;

// Carries the exit code out of the help code as an exception, so a test can check it and the test
// process lives on.
struct ProgramEnded {
    int code;
};
// Installed by SetUp as the help exit handler. It leaves by throwing, so control never goes back
// to the code that asked to end the program.
[[noreturn]] inline void throw_end(int code) { throw ProgramEnded{code}; }

// The defaults describe a window that passes the range checks unchanged, so a test sees
// corrections only for the fields it sets. Designated initializers must follow the declaration
// order. In sw, E opens the text for viewing with changes allowed, B browses and V refuses
// changes.
struct Row {
    int id = 1;
    int urow = 2, lrow = 12, lcol = 10, rcol = 70;
    int bordercol = 30, fillcol = 31, shadow = 0;
    std::string border = "DOUBLE";
    std::string title = "Title";
    std::string sw = "E";
    std::string text;
};

// Going through unsigned char keeps code page bytes above 127 positive, as in retype.
inline std::vector<int> keys_of(const std::string& s) {
    std::vector<int> k;
    for (unsigned char c : s) k.push_back(c);
    return k;
}
// Joins plain key lists with the results of keys_of and retype, in the order given.
inline std::vector<int> cat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The console, screen, settings and help state are shared by the whole process, so SetUp resets
// them for each test. A test normally calls open_with, then keys, then show_help, and finally
// looks at shots and the record.
class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kxhelp-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // Resolves symbolic links, so paths built from root_ agree with what the system reports as
        // the current directory.
        root_ = fs::canonical(tmpl);
        fs::create_directories(root_ / "comm");
        fs::create_directories(root_ / "work");
        // Taken before the first cd, so TearDown can go back to it.
        old_cwd_ = fs::current_path();
        cd("comm");
        keys({});
        rt::screen().reset();
        rt::clear_type_ahead();
        rt::set_last_key(0);
        rt::menu_clear();
        kx::help_close();
        kx::reset_settings();
        kx::set_help_exit_handler(throw_end);
        kx::colour_defaults();
        kx::settings.program_file = "C:\\COMM\\KORVANEX";
        // cd maps drive C to root_, so this is the comm folder below it, where help_open looks
        // when the current directory has no help file.
        kx::settings.home_dir = "C:\\COMM";
    }
    void TearDown() override {
        // The table has to be closed before its files are deleted below.
        kx::help_close();
        rt::set_field_help({});
        rt::set_console(std::make_unique<rt::HeadlessConsole>());
        // Leaves the temporary tree before it is removed, so the process does not stay in a
        // deleted directory.
        fs::current_path(old_cwd_);
        std::error_code ec;
        // The error_code form does not throw on file system errors, so a failed cleanup cannot
        // break the test run.
        fs::remove_all(root_, ec);
        unsetenv("KORVANEX_DRIVES");
        rt::dos::reset_drives();
    }
    // Changing directory does not update PWD, so it is set by hand, and the drives are reset last,
    // when both variables already hold their new values.
    void cd(const std::string& rel) {
        fs::current_path(root_ / rel);
        setenv("PWD", (root_ / rel).c_str(), 1);
        setenv("KORVANEX_DRIVES", ("C=" + root_.string()).c_str(), 1);
        rt::dos::reset_drives();
    }

    // Replaces the whole console, including its snapshots. Pointers and references obtained from
    // shots or shot_with must not be used after the next call.
    rt::HeadlessConsole& keys(std::vector<int> script, bool colour = true) {
        auto c = std::make_unique<rt::HeadlessConsole>(std::move(script));
        c->set_colour_display(colour);
        // Taken before the move, which leaves c empty. con_ only borrows the console.
        con_ = c.get();
        rt::set_console(std::move(c));
        return *con_;
    }
    const std::vector<rt::HeadlessConsole::Snapshot>& shots() const { return con_->snapshots(); }
    // The first snapshot whose screen holds the text, or null.
    const rt::HeadlessConsole::Snapshot* shot_with(const std::string& text) const {
        for (const auto& s : shots())
            for (int r = 0; r < rt::kRows; ++r)
                if (s.row_text(r).find(text) != std::string::npos) return &s;
        return nullptr;
    }

    // A help database pair in a folder of the drive (host path relative to the root).
    void make_db(const std::string& dir, const std::vector<Row>& rows) {
        std::string err;
        auto t = rt::dbf::Table::create_host((root_ / dir / "MIRDALUS.DBF").string(),
                                             kx::help::help_fields(), &err);
        // An ASSERT in a helper returns from the helper only, so the calling test carries on;
        // open_with therefore checks the table again.
        ASSERT_TRUE(t) << err;
        for (const Row& r : rows) {
            // The new record becomes the current one, and the put calls below fill it.
            ASSERT_TRUE(t->append_blank());
            t->put_number("help_id", r.id);
            t->put_number("urow", r.urow);
            t->put_number("lrow", r.lrow);
            t->put_number("lcol", r.lcol);
            t->put_number("rcol", r.rcol);
            t->put_number("bordercol", r.bordercol);
            t->put_number("fillcol", r.fillcol);
            t->put_number("shadow", r.shadow);
            t->put("border", r.border);
            t->put("title", r.title);
            t->put("disp_sw", r.sw);
            t->put("contents", r.text);
        }
        ASSERT_TRUE(t->close());
    }
    // Opens the home pair made of these rows (no key is read: the pair exists).
    void open_with(const std::vector<Row>& rows) {
        make_db("comm", rows);
        kx::help_open();
        ASSERT_NE(kx::help::state().table, nullptr);
    }
    // Valid only while the help database is open, as the pointer is not checked here.
    rt::dbf::Table& table() { return *kx::help::state().table; }
    // The record of the n-th row, as the table holds it now.
    rt::dbf::Table& record(uint32_t n) {
        // Records count from 1. The call moves the one shared table, so a reference from record(1)
        // shows row 2 after record(2).
        table().go(n);
        return table();
    }
    int num(uint32_t n, const char* f) { return static_cast<int>(record(n).get_int(f)); }

    fs::path host(const std::string& rel) const { return root_ / rel; }

    fs::path root_, old_cwd_;
    rt::HeadlessConsole* con_ = nullptr;
};

}  // namespace helptest
