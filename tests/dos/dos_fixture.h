// The frame's temporary drive and fresh settings, plus what the DOS module's tests need:
// a COMSPEC stand-in that logs the exact line it was given, and screen searches.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "korvanex/dos/dos.h"
#include "korvanex/dos/dos_internal.h"
#include "runtime/run/run.h"
#include "tests/frame/fixture.h"

namespace kxtest {

class DosTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        unsetenv("COMSPEC");
        kx::reset_dos();
        kx::settings.editor_name = "EDIT";
    }
    void TearDown() override {
        kx::reset_dos();
        unsetenv("COMSPEC");
        FrameTest::TearDown();
    }

    void write_exec(const std::string& rel, const std::string& script) {
        write_file(rel, script);
        ::chmod(host(rel).c_str(), 0755);
    }
    // COMSPEC becomes a script that logs each line it is given ("/C" checked) and shows it.
    void logging_comspec() {
        write_exec("logshell", "#!/bin/sh\n[ \"$1\" = /C ] || exit 9\nprintf '%s\\n' \"$2\" >> '" +
                                   host("runs.log").string() + "'\necho \"[$2]\"\n");
        setenv("COMSPEC", host("logshell").c_str(), 1);
    }
    std::vector<std::string> runs() const {
        std::vector<std::string> out;
        std::string all = read_file("runs.log"), cur;
        for (char c : all) {
            if (c == '\n') {
                out.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        return out;
    }

    // Snapshots (one per key read) that show a text anywhere.
    int shots_showing(const std::string& text) const {
        int n = 0;
        for (const auto& s : shots()) {
            for (int r = 0; r < rt::kRows; ++r) {
                if (s.row_text(r).find(text) != std::string::npos) {
                    ++n;
                    break;
                }
            }
        }
        return n;
    }
    static bool screen_shows(const std::string& text) {
        for (int r = 0; r < rt::kRows; ++r)
            if (rt::screen().row_text(r).find(text) != std::string::npos) return true;
        return false;
    }
};

}  // namespace kxtest
