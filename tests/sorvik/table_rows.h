// A table's records in index order through our own table layer, each field trimmed.
#pragma once
#include <string>
#include <vector>

#include "runtime/dbf/dbf.h"

inline std::vector<std::vector<std::string>> table_rows(const std::string& host_path) {
    std::vector<std::vector<std::string>> rows;
    auto dos = rt::dos::to_dos(host_path);
    if (!dos) return rows;
    rt::dbf::Table t;
    t.open(*dos);
    for (t.go_top(); !t.eof(); t.skip(1)) {
        std::vector<std::string> r;
        for (int f = 0; f < t.field_count(); ++f) {
            std::string v = t.get(f);
            size_t b = v.find_first_not_of(' '), e = v.find_last_not_of(' ');
            r.push_back(b == std::string::npos ? std::string() : v.substr(b, e - b + 1));
        }
        rows.push_back(r);
    }
    t.close();
    return rows;
}
