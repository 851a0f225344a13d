// SORVIK's two tables: their definitions, locating and opening them, and the few operations
// the walk, the import and the exports use. Every failure of the table layer reaches the
// caller as an exception, which the run turns into the fatal-error screen.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "runtime/clock/clock.h"

namespace rt::dbf { class Table; }

namespace sv {

enum class Db { Dirs, Files };

struct FieldDef {
    const char* name;
    char type;
    int width, decimals;
};

struct TableDef {
    const char* file;   // DIRECTRY.DBF, FILELIST.DBF
    const char* index;  // DIRLIST.FDX, filesndx.FDX
    const char* key;    // the field the index orders by
    std::vector<FieldDef> fields;
};

const TableDef& table_def(Db db);

// Locates (current directory, else the program's), creates when missing and opens the table
// with its index, building the index when its file is missing. program_dir ends in "\".
void open_table(Db db, const std::string& program_dir);
bool table_open(Db db);
rt::dbf::Table& table(Db db);
void close_tables();

long record_count(Db db);
void empty_table(Db db);
bool key_found(Db db, const std::string& key);  // exact: equal apart from trailing blanks
void append_dir(const std::string& path);
void append_file(const std::string& path, int kb, const rt::DosDate& date, bool selected);
void append_import(const std::string& path);
// The key field of every record in index order, trailing blanks removed.
void for_each_key(Db db, const std::function<void(const std::string&)>& fn);

inline constexpr size_t kPathWidth = 100;

}  // namespace sv
