// A temporary directory as drive C, files written into it, and the interpreter run on a
// line with its output (stdout and stderr in order) captured.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "command/interp.h"
#include "runtime/dosfs/dosfs.h"

struct Ran {
    std::string out;
    int code = 0;
};

// The fixture changes process-wide state, the working directory and environment variables, so two
// of its tests must not run at once in one process. SetUp enters a fresh directory and TearDown
// goes back to the old one.
class DriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the X letters in place, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/kcmdtestXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        old_cwd_ = std::filesystem::current_path();
        // getenv gives null for an unset variable, and a std::string must not be assigned null.
        if (const char* p = std::getenv("PATH")) old_path_ = p;
        std::filesystem::current_path(root_);
        ::setenv("KORVANEX_DRIVES", ("C=" + root_).c_str(), 1);
        rt::dos::reset_drives();
    }
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        // The process leaves the temporary directory before it is deleted, so the next test does
        // not start in a directory that is gone.
        std::filesystem::current_path(old_cwd_);
        std::filesystem::remove_all(root_);
    }

    std::string host(const std::string& rel) const { return root_ + "/" + rel; }

    void write(const std::string& rel, const std::string& text) {
        // Parent directories are made on the way, so write("SUB/X", "") is also a short way to get
        // a directory SUB.
        std::filesystem::create_directories(std::filesystem::path(host(rel)).parent_path());
        std::ofstream f(host(rel), std::ios::binary);
        f << text;
    }
    void write_program(const std::string& rel, const std::string& script) {
        write(rel, "#!/bin/sh\n" + script);
        ::chmod(host(rel).c_str(), 0755);
    }
    // A file that cannot be opened reads as an empty string. Use exists() where missing and empty
    // must be told apart.
    std::string read(const std::string& rel) const {
        std::ifstream f(host(rel), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    bool exists(const std::string& rel) const { return std::filesystem::exists(host(rel)); }

    // One interpreter, one line (as "/C line"), input from `input`.
    Ran run(const std::string& line, const std::string& input = "") {
        return with_interpreter([&](cmd::Interpreter& in) { return in.run_line(line); }, input);
    }
    Ran interactive(const std::string& input) {
        return with_interpreter([&](cmd::Interpreter& in) { return in.run_interactive(); }, input);
    }

    template <class F>
    Ran with_interpreter(F f, const std::string& input) {
        // Both files lie beside the root and not in it, so a command that lists or deletes files
        // on drive C does not meet them.
        std::string in_path = root_ + ".in", out_path = root_ + ".out";
        {
            // The block closes the stream, which flushes it, before the file is opened again for
            // reading.
            std::ofstream i(in_path, std::ios::binary);
            i << input;
        }
        int in_fd = ::open(in_path.c_str(), O_RDONLY);
        int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        Ran r;
        {
            // Output and errors share one descriptor and so one file offset, which keeps their
            // order. The interpreter is destroyed at the end of this block, while its descriptors
            // are still open.
            cmd::Interpreter in(cmd::Io{in_fd, out_fd, out_fd});
            r.code = f(in);
        }
        ::close(in_fd);
        ::close(out_fd);
        std::ifstream o(out_path, std::ios::binary);
        std::stringstream ss;
        ss << o.rdbuf();
        r.out = ss.str();
        ::unlink(in_path.c_str());
        ::unlink(out_path.c_str());
        return r;
    }

    std::string root_;
    std::filesystem::path old_cwd_;
    std::string old_path_;
};
