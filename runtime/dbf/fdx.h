// The key index of a table, kept in memory as a balanced tree of record numbers ordered by
// (key, record number), so records with one key stay in append order; written whole to its
// .FDX file when the table is flushed or closed.
//
// The .FDX file, all numbers little-endian:
//   0   8  magic "KXFDX\r\n\x1A"
//   8   2  format version (1)
//  10   1  flags: bit 0 = the key is upper-cased
//  11   1  reserved (0)
//  12  12  key field name, upper case, zero-padded
//  24   2  key length in bytes (1..255)
//  26   2  reserved (0)
//  28   4  record count of the table when the index was written
//  32   4  number of entries (equals the record count)
//  36   4  CRC-32 of the entries
//  40   8  table file size when the index was written
//  48   8  table file modification time (nanoseconds since 1970)
//  56   8  reserved (0)
//  64      entries: key (key length bytes, blank-padded) + record number (4), ascending
// An index whose header, checksum or order is wrong, or whose table was changed since (size,
// time or count differ), is not trusted: the table builds it again from its records.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace rt::dbf {

struct FdxStamp {
    uint32_t count = 0;
    uint64_t size = 0;
    int64_t mtime_ns = 0;
};

class Index {
    struct Probe {
        const char* key;
        uint32_t recno;
    };
    struct Less {
        const Index* ix;
        using is_transparent = void;
        bool operator()(uint32_t a, uint32_t b) const { return ix->less(ix->key(a), a, ix->key(b), b); }
        bool operator()(uint32_t a, const Probe& b) const { return ix->less(ix->key(a), a, b.key, b.recno); }
        bool operator()(const Probe& a, uint32_t b) const { return ix->less(a.key, a.recno, ix->key(b), b); }
    };

public:
    using Tree = std::set<uint32_t, Less>;
    using It = Tree::const_iterator;

    Index(std::string field, int key_len, bool upper);
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;

    const std::string& field() const { return field_; }
    int key_len() const { return key_len_; }
    bool upper() const { return upper_; }
    uint32_t size() const { return static_cast<uint32_t>(tree_.size()); }

    // Makes a stored key from a field's bytes: upper-cased when the index says so.
    void make_key(const char* field_bytes, char* out) const;

    void clear();
    // Builds from the keys of records 1..n, laid out one after another.
    void build(std::string keys);
    void append(const char* key);                   // record number size() + 1
    void replace(uint32_t recno, const char* key);  // the record's key changed

    It begin() const { return tree_.begin(); }
    It end() const { return tree_.end(); }
    It find(uint32_t recno) const { return tree_.find(recno); }
    // The first entry whose key equals `key` (key_len bytes), or end().
    It find_key(const char* key) const;
    const char* key(uint32_t recno) const { return arena_.data() + size_t(recno - 1) * key_len_; }

    bool dirty() const { return dirty_; }
    void set_dirty() { dirty_ = true; }

    // Reads the file; false with a reason when it cannot be trusted for this table.
    bool load(const std::string& host_path, const FdxStamp& table, std::string* why);
    // Writes the file (a temporary file renamed over the old one).
    bool save(const std::string& host_path, const FdxStamp& table, std::string* error);

private:
    bool less(const char* ka, uint32_t ra, const char* kb, uint32_t rb) const;

    std::string field_;
    int key_len_;
    bool upper_;
    std::string arena_;  // key of record n at (n - 1) * key_len_
    Tree tree_;
    bool dirty_ = true;
};

}  // namespace rt::dbf
