// dBASE III tables (.DBF) with their memo files (.DBT), and one key index per table (.FDX,
// our own format, see fdx.h). Paths are DOS paths resolved through rt::dos; the *_host
// variants take host paths. No exceptions cross this API: a failing call returns false (or
// null) and leaves a message in last_error() ("C:\X\DIRECTRY.DBF: record count 5000 is
// larger than the file holds").
//
// Navigation is dBASE's: records are numbered from 1; past the last record eof() is true and
// recno() is record_count() + 1, where every field reads blank. With an index open the
// table moves in key order (go_top, go_bottom, skip), unless set_order(false).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rt::dbf {

struct FieldDef {
    std::string name;  // up to 10 characters, stored upper case, looked up in any case
    char type = 'C';   // C N D L M
    int length = 0;    // D is always 8, L 1, M 10
    int decimals = 0;  // N only
};

// What the index keys on: a field's value (its first `length` characters; 0 = the whole
// field), optionally upper-cased. Keys compare byte by byte, blank-padded to the key length.
struct IndexKey {
    std::string field;
    int length = 0;
    bool upper = false;
};

class Table {
public:
    // Creates (or replaces) an empty table; with a memo field also its .DBT beside it (same
    // name, extension DBT). The table is open on return.
    static std::unique_ptr<Table> create(const std::string& dos_path,
                                         const std::vector<FieldDef>& fields, std::string* error);
    static std::unique_ptr<Table> open(const std::string& dos_path, std::string* error);
    static std::unique_ptr<Table> create_host(const std::string& host_path,
                                              const std::vector<FieldDef>& fields,
                                              std::string* error);
    static std::unique_ptr<Table> open_host(const std::string& host_path, std::string* error);
    ~Table();  // closes (writes what is pending)

    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const std::string& name() const;  // the path as the caller gave it
    const std::vector<FieldDef>& fields() const;
    int field_index(std::string_view name) const;  // -1 when there is no such field
    bool read_only() const;

    uint32_t record_count() const;
    uint32_t recno() const;
    bool eof() const;
    bool bof() const;

    bool go_top();
    bool go_bottom();
    bool go(uint32_t recno);  // natural record number; false (and eof) when out of range
    bool skip(int n = 1);     // false when it ran into either end (eof() / bof() tell which)

    // Adds a blank record at the end and makes it current; the index follows.
    bool append_blank();

    // Field values as text: C as stored (blank-padded), N as stored (right-aligned text),
    // D "YYYYMMDD" (blanks when empty), L "T", "F" or "?", M the memo text. An unknown
    // field, or a memo that cannot be read, gives "" and a message in last_error().
    std::string get(std::string_view field) const;
    std::string get_at(int index) const;
    std::string get_trimmed(std::string_view field) const;  // trailing blanks removed
    double get_number(std::string_view field) const;        // 0 for blank or not a number
    long long get_int(std::string_view field) const;        // the number, truncated
    bool get_bool(std::string_view field) const;            // true for T

    // Replaces a field of the current record: C padded or cut to the width; N a number
    // (blank for ""), right-aligned with its decimals, false when it does not fit; D
    // "YYYYMMDD" or blank; L T/F/Y/N/? (any case) or blank; M writes a new memo ("" clears).
    bool put(std::string_view field, const std::string& value);
    bool put_at(int index, const std::string& value);
    bool put_number(std::string_view field, double value);

    bool deleted() const;
    bool set_deleted(bool on);

    // Writes records, the header's count and date, the memo header and (whole) the index:
    // once after a batch of changes, not after each record.
    bool flush();
    bool zap();    // removes every record (and memo), empties the index
    bool close();  // flushes; the table may not be used after

    const std::string& last_error() const;

    // The key index. index_open reads an existing file, or builds the index from all records
    // when the file is missing, damaged, of another key or behind the table; index_create
    // always builds. Either makes it the table's order and goes to the first record.
    bool index_open(const std::string& dos_path, const IndexKey& key);
    bool index_create(const std::string& dos_path, const IndexKey& key);
    bool index_open_host(const std::string& host_path, const IndexKey& key);
    bool index_create_host(const std::string& host_path, const IndexKey& key);
    bool index_close();  // writes it; the table goes back to record order
    bool has_index() const;
    bool index_rebuilt() const;  // the last index_open had to build
    void set_order(bool by_index);  // key order (with an index) or record order
    bool by_index() const;

    // Exact key lookup: finds only a key equal to `key` apart from trailing blanks, never a
    // mere prefix (with an upper-case index the key is upper-cased first). Found: positions
    // on the first record (in append order) with that key. Not found: false, at eof.
    bool seek(std::string_view key);
    bool found() const;  // the last seek's result

    struct Where;  // where the files lie (internal)

private:
    struct Impl;
    explicit Table(std::unique_ptr<Impl> p);
    static std::unique_ptr<Table> open_where(const Where& w, std::string* error);
    static std::unique_ptr<Table> create_where(const Where& w, const std::vector<FieldDef>& fields,
                                               std::string* error);
    bool index_attach(const std::string& host, const std::string& shown, const IndexKey& key,
                      bool build);
    std::unique_ptr<Impl> p_;
};

}  // namespace rt::dbf
