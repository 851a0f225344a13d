// A table's records in index order through our own table layer, each field trimmed.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/dbf/dbf.h"
#include "runtime/dosfs/dosfs.h"

inline std::vector<std::vector<std::string>> table_rows(const std::string& host_path,
                                                        const char* key = nullptr) {
    std::vector<std::vector<std::string>> rows;
    std::string err;
    auto t = rt::dbf::Table::open_host(host_path, &err);
    if (!t) {
        ADD_FAILURE() << host_path << ": " << err;
        return rows;
    }
    // In key order, as SORVIK keeps them; the index is built in memory, not on disk.
    std::string field = key ? key : t->fields().at(0).name;
    if (!t->index_create_host(host_path + ".rows.fdx", {field, 0, false}))
        ADD_FAILURE() << t->last_error();
    for (t->go_top(); !t->eof(); t->skip(1)) {
        std::vector<std::string> r;
        for (size_t f = 0; f < t->fields().size(); ++f) {
            std::string v = t->get_at(static_cast<int>(f));
            size_t b = v.find_first_not_of(' '), e = v.find_last_not_of(' ');
            r.push_back(b == std::string::npos ? std::string() : v.substr(b, e - b + 1));
        }
        rows.push_back(r);
    }
    t->index_close();
    t->close();
    std::remove((host_path + ".rows.fdx").c_str());
    return rows;
}
