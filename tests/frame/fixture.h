// A temporary drive C with the home directory C:\COMM, a headless console and fresh settings.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "korvanex/frame/config.h"
#include "korvanex/frame/frame.h"
#include "korvanex/frame/other.h"
#include "korvanex/frame/settings.h"
#include "korvanex/help/help.h"
#include "runtime/console/console.h"
#include "runtime/dosfs/dosfs.h"
#include "runtime/fields/fields.h"
#include "runtime/keys/keys.h"
#include "runtime/screen/screen.h"
#include "shared/colours.h"

namespace kxtest {

namespace fs = std::filesystem;

// The exit procedure ends the program through this in tests.
struct ProgramEnded {
    // The exit code, for the test that catches this to compare.
    int code;
};
// Throwing unwinds back into the test, where a real exit would end the whole test run.
// ProgramEnded has no base class, so a handler for std::exception does not catch it.
[[noreturn]] inline void throw_end(int code) { throw ProgramEnded{code}; }

// A console whose script also holds time-outs (kTimeout): a timed wait there runs out, and
// "a key is waiting" is only true before a real key. Every wait records the screen it showed.
constexpr int kTimeout = -1;
class ScriptConsole : public rt::HeadlessConsole {
public:
    // One wait: the screen last presented before it, and the key it returned, 0 for a time-out.
    struct Frame {
        rt::Grid cells;
        int key;
    };
    // The base gets no script; the overrides below serve the events from here.
    explicit ScriptConsole(std::vector<int> events) : events_(std::move(events)) {}
    void present(const rt::Screen& s) override {
        // read_key() is not handed the screen, so a copy is kept for the next frame.
        shown_ = s.grid();
        HeadlessConsole::present(s);
    }
    int read_key(int timeout_ms) override {
        // Once the script is used up each wait returns ESC, so code that keeps asking for a key
        // can find its way out.
        int ev = next_ < events_.size() ? events_[next_++] : rt::K_ESC;
        if (ev == kTimeout) {
            // A negative time-out adds no time. With 500, a kTimeout event advances by 500 ms and
            // returns 0.
            advance(std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms));
            ev = 0;
        }
        frames.push_back({shown_, ev});
        return ev;
    }
    // Asking key_pending() first keeps a poll from using up a kTimeout or getting the ESC that
    // follows the script. With {'a', kTimeout, 'b'}, polls after 'a' return 0 until a read_key()
    // has passed the time-out.
    int poll_key() override { return key_pending() ? read_key(0) : 0; }
    bool key_pending() override { return next_ < events_.size() && events_[next_] != kTimeout; }

    std::vector<Frame> frames;
    // A cell of a frame: character and attribute.
    static std::string text(const Frame& f, int col, int row, int len) {
        std::string out;
        // Columns and rows count from 0. There is no range check, and a len past the row's end
        // runs on into the next row.
        for (int i = 0; i < len; ++i) out += static_cast<char>(f.cells[row * rt::kCols + col + i].ch);
        return out;
    }
    static uint8_t attr(const Frame& f, int col, int row) { return f.cells[row * rt::kCols + col].attr; }

private:
    std::vector<int> events_;
    size_t next_ = 0;
    // Zeroed, so a wait before the first present() records an empty grid.
    rt::Grid shown_{};
};

// Gives each test its own drive and puts the program's global state back to a known start, since
// that state is shared by all tests in the process.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kxframe-XXXXXX";
        root_ = mkdtemp(tmpl);
        fs::create_directories(root_ / "comm");
        // Taken before the change below, for TearDown() to return to.
        old_cwd_ = fs::current_path();
        fs::current_path(root_ / "comm");
        // The table must be set before reset_drives(), which makes the new mapping take effect.
        setenv("KORVANEX_DRIVES", ("C=" + root_.string()).c_str(), 1);
        rt::dos::reset_drives();
        keys({});
        rt::screen().reset();
        rt::clear_type_ahead();
        rt::set_last_key(0);
        rt::menu_clear();
        kx::reset_settings();
        kx::cfg_reset_slots();
        kx::reset_frame();
        kx::reset_screen_saver();
        kx::set_exit_handler(throw_end);
        kx::colour_defaults();
        // These have to follow reset_settings(), which would wipe them.
        kx::settings.program_file = "C:\\COMM\\KORVANEX";
        kx::settings.home_dir = "C:\\COMM";
        kx::settings.prog_name = "KORVANEX";
        kx::settings.home_drive = 2;
        kx::settings.working_dr = "C:";
        kx::settings.f_dir = "C:\\COMM";
    }
    void TearDown() override {
        kx::help_close();
        rt::menu_clear();
        rt::set_console(std::make_unique<rt::HeadlessConsole>());
        // Leaves the temporary tree before it is deleted.
        fs::current_path(old_cwd_);
        // With an error code remove_all() reports a failure here instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(root_, ec);
        unsetenv("KORVANEX_DRIVES");
        rt::dos::reset_drives();
    }

    // A blank screen with the program's colours, as start-up leaves it.
    void fresh_screen() {
        rt::screen().reset();
        kx::colour_defaults();
    }

    // A fresh console with this key script.
    rt::HeadlessConsole& keys(std::vector<int> script) {
        // The old console is destroyed when the new one is set, so references from an earlier
        // keys(), script() or shots() must not be used after this.
        auto c = std::make_unique<rt::HeadlessConsole>(std::move(script));
        con_ = c.get();
        rt::set_console(std::move(c));
        return *con_;
    }
    const std::vector<rt::HeadlessConsole::Snapshot>& shots() const { return con_->snapshots(); }
    // Like keys(), but returns the derived type so that a test can reach its frames.
    ScriptConsole& script(std::vector<int> events) {
        auto c = std::make_unique<ScriptConsole>(std::move(events));
        ScriptConsole* p = c.get();
        con_ = p;
        rt::set_console(std::move(c));
        return *p;
    }

    fs::path host(const std::string& rel) const { return root_ / rel; }
    void write_file(const std::string& rel, const std::string& bytes) const {
        // Lets a test name a file in a folder that does not exist yet.
        fs::create_directories(host(rel).parent_path());
        std::ofstream(host(rel), std::ios::binary) << bytes;
    }
    std::string read_file(const std::string& rel) const {
        // Binary, so zeros and line ends arrive unchanged. A file that cannot be opened reads as
        // an empty string.
        std::ifstream in(host(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& rel) const { return fs::exists(host(rel)); }

    fs::path root_, old_cwd_;
    // Not owned: set_console() takes the object, and this only points to the current one.
    rt::HeadlessConsole* con_ = nullptr;
};

}  // namespace kxtest
