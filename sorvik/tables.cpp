/*
 * Keeps the two open tables and turns the table layer's failed results into Fatal. open_table
 * finds or creates the file, checks the key field, opens the index and stores the table in a
 * static slot, where it stays until close_tables. The other operations fetch it through table(),
 * which throws while the slot is empty, so open_table has to come first.
 */
#include "sorvik/tables.h"

#include <cstdio>
#include <memory>

#include "runtime/dbf/dbf.h"
#include "runtime/dosfs/dosfs.h"
#include "sorvik/run.h"

namespace sv {
namespace {

const TableDef kDirs{"DIRECTRY.DBF", "DIRLIST.FDX", "dir_name", {{"dir_name", 'C', 100, 0}}};
const TableDef kFiles{"FILELIST.DBF",
                      "filesndx.FDX",
                      "filename",
                      {{"filename", 'C', 100, 0},
                       {"filesize", 'N', 4, 0},
                       {"filedate", 'D', 8, 0},
                       {"selected", 'C', 1, 0}}};

// One slot for each Db value, picked by slot(); null means not open.
struct Tables {
    std::unique_ptr<rt::dbf::Table> t[2];
};

Tables& tables() {
    static Tables s;
    return s;
}

int slot(Db db) { return db == Db::Dirs ? 0 : 1; }

std::string cut85(const std::string& s) { return s.size() > 85 ? s.substr(0, 85) : s; }

// Tests ranges only, not the length of the month: 31 February passes.
bool valid_dos_date(const rt::DosDate& d) {
    return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= 31;
}

}  // namespace

const TableDef& table_def(Db db) { return db == Db::Dirs ? kDirs : kFiles; }

namespace {

// The table layer reports failures by its return values; here they become the run's fatal
// error, with the layer's own text.
void check(bool ok, rt::dbf::Table& t) {
    if (!ok) throw Fatal(t.last_error().empty() ? std::string("Table error") : t.last_error());
}

}  // namespace

void open_table(Db db, const std::string& program_dir) {
    const TableDef& def = table_def(db);
    std::string dir;
    if (rt::dos::file_exists(def.file)) {
        int d = rt::dos::current_drive();
        std::string cur = rt::dos::current_dir(d);
        // The root is "\" alone and gets no second backslash: "\" gives "C:\", "\DOS" gives
        // "C:\DOS\".
        dir = std::string(1, static_cast<char>('A' + d)) + ":" + cur +
              (cur.size() > 1 ? "\\" : "");
    } else {
        dir = program_dir;
    }
    std::string path = cut85(dir + def.file), index = cut85(dir + def.index);
    std::string error;
    std::unique_ptr<rt::dbf::Table> t;
    if (rt::dos::file_exists(path)) {
        t = rt::dbf::Table::open(path, &error);
    } else {
        std::vector<rt::dbf::FieldDef> fields;
        for (const FieldDef& f : def.fields) fields.push_back({f.name, f.type, f.width, f.decimals});
        t = rt::dbf::Table::create(path, fields, &error);
    }
    if (!t) throw Fatal(error.empty() ? "Unable to open " + path : error);
    // The key field must be there and of the width the walk relies on.
    int key = t->field_index(def.key);
    // The test for a missing field comes first, because a negative key must not index fields().
    if (key < 0 || t->fields()[key].type != 'C')
        throw Fatal(path + ": no character field " + def.key);
    // The index key is as wide as the key field, so paths that differ only near their end stay
    // distinct.
    check(t->index_open(index, {def.key, static_cast<int>(kPathWidth), false}), *t);
    check(t->go_top(), *t);
    // Stored last: if a step above throws, the slot is untouched and the local pointer releases
    // the table.
    tables().t[slot(db)] = std::move(t);
}

bool table_open(Db db) { return tables().t[slot(db)] != nullptr; }

rt::dbf::Table& table(Db db) {
    auto& t = tables().t[slot(db)];
    if (!t) throw Fatal(std::string(table_def(db).file) + " is not open");
    return *t;
}

void close_tables() {
    std::string error;
    for (auto& t : tables().t) {
        if (!t) continue;
        // The slot is emptied before close() is tried, so a second call after a failure, as
        // fatal() makes, does not close the same table again. The other table is still closed, and
        // the first error is thrown after the loop.
        std::unique_ptr<rt::dbf::Table> closing = std::move(t);
        if (!closing->close() && error.empty()) error = closing->last_error();
    }
    if (!error.empty()) throw Fatal(error);
}

long record_count(Db db) { return table(db).record_count(); }

void empty_table(Db db) {
    rt::dbf::Table& t = table(db);
    check(t.zap(), t);
}

bool key_found(Db db, const std::string& key) { return table(db).seek(key); }

void append_dir(const std::string& path) {
    rt::dbf::Table& t = table(Db::Dirs);
    check(t.append_blank(), t);
    check(t.put("dir_name", path), t);
}

void append_file(const std::string& path, int kb, const rt::DosDate& date, bool selected) {
    rt::dbf::Table& t = table(Db::Files);
    char d[16];
    std::snprintf(d, sizeof d, "%04d%02d%02d", date.year, date.month, date.day);
    check(t.append_blank(), t);
    check(t.put("filename", path), t);
    check(t.put("filesize", std::to_string(kb)), t);
    // 15 June 1994 is written as "19940615"; a date out of range is stored blank.
    check(t.put("filedate", valid_dos_date(date) ? d : ""), t);
    if (selected) check(t.put("selected", "Y"), t);
}

// Fills in the path alone; size, date and mark stay as append_blank leaves them.
void append_import(const std::string& path) {
    rt::dbf::Table& t = table(Db::Files);
    check(t.append_blank(), t);
    check(t.put("filename", path), t);
}

void for_each_key(Db db, const std::function<void(const std::string&)>& fn) {
    rt::dbf::Table& t = table(db);
    // The loop steps the table's own current record, so fn must not move it.
    for (t.go_top(); !t.eof(); t.skip(1)) fn(t.get_trimmed(table_def(db).key));
}

}  // namespace sv
