// Opens a table and its memo file made of fuzzer bytes and uses every part of it: input is
// a 2-byte little-endian length of the table part, the table, then the memo file.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/dbf/dbf.h"

namespace {

const std::string& dir() {
    // In memory where the host has it: the files are written several times per input.
    static const std::string d = [] {
        char shm[] = "/dev/shm/dbf_fuzz.XXXXXX";
        if (mkdtemp(shm)) return std::string(shm);
        char tmp[] = "/tmp/dbf_fuzz.XXXXXX";
        return std::string(mkdtemp(tmp) ? tmp : "/tmp");
    }();
    static const bool cleanup = [] {
        std::atexit([] {
            for (const char* f : {"/F.DBF", "/F.DBT", "/F.FDX"}) unlink((d + f).c_str());
            rmdir(d.c_str());
        });
        return true;
    }();
    (void)cleanup;
    return d;
}

void spill(const std::string& path, const uint8_t* p, size_t n) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (n) std::fwrite(p, 1, n, f);
        std::fclose(f);
    }
}

void read_all(rt::dbf::Table& t) {
    for (t.go_top(); !t.eof(); t.skip())
        for (size_t i = 0; i < t.fields().size(); ++i) (void)t.get_at(int(i));
    t.go_bottom();
    t.skip(-1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t n = std::min<size_t>(size - 2, size_t(data[0] | data[1] << 8));
    const std::string table = dir() + "/F.DBF", memo = dir() + "/F.DBT", index = dir() + "/F.FDX";
    spill(table, data + 2, n);
    spill(memo, data + 2 + n, size - 2 - n);
    unlink(index.c_str());

    std::string err;
    auto t = rt::dbf::Table::open_host(table, &err);
    if (!t) return 0;
    read_all(*t);

    // The write paths on the same damaged files: an index, an append with every field, a
    // lookup, and the table opened again.
    int key = -1;
    for (size_t i = 0; i < t->fields().size() && key < 0; ++i)
        if (t->fields()[i].type != 'M') key = int(i);
    if (key >= 0 && t->index_create_host(index, {t->fields()[size_t(key)].name})) {
        read_all(*t);
        t->go_top();
        std::string k = t->get_at(key);
        t->seek(k);
    }
    if (t->append_blank()) {
        const char* values[] = {"12", "19991231", "T", "text\r\nmore"};
        for (size_t i = 0; i < t->fields().size(); ++i) t->put_at(int(i), values[i % 4]);
    }
    t->close();
    t = rt::dbf::Table::open_host(table, &err);
    if (t) read_all(*t);
    return 0;
}
