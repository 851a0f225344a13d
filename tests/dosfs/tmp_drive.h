// A temporary directory as drive C, the host working directory inside it.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/dosfs/dosfs.h"

class TmpDrive : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override {
        // A valid 8.3 name, so that its DOS form is no alias whose number would shift when
        // tests running beside this one add and remove their own folders in /tmp.
        char tmpl[] = "/tmp/kxXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = std::filesystem::canonical(tmpl).string();
        map_drives("C=" + root);
    }
    void TearDown() override {
        ::chdir("/");
        std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        std::filesystem::remove_all(root);
        unsetenv("KORVANEX_DRIVES");
        rt::dos::reset_drives();
    }
    // Sets the drive table and the host working directory (default: the root), then resets.
    void map_drives(const std::string& table, const std::string& cwd = "") {
        setenv("KORVANEX_DRIVES", table.c_str(), 1);
        std::string dir = cwd.empty() ? root : cwd;
        ASSERT_EQ(::chdir(dir.c_str()), 0) << dir;
        setenv("PWD", dir.c_str(), 1);
        rt::dos::reset_drives();
    }
    std::string host(const std::string& rel) const { return root + "/" + rel; }
    void mkdirs(const std::string& rel) const { std::filesystem::create_directories(host(rel)); }
    void write(const std::string& rel, const std::string& bytes = "x") const {
        std::ofstream(host(rel), std::ios::binary) << bytes;
    }
    std::string slurp(const std::string& rel) const {
        std::ifstream in(host(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};
