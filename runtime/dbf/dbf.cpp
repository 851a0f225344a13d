/*
 * Keeps a dBASE III table, its optional memo file and one optional index behind a single current
 * record. The public calls check their arguments and pass to Impl, which holds all the state. A
 * move first commits the edited record, then only notes the new record number, and the bytes are
 * read when a field is first used. Edits stay in the record buffer and appends in a tail string
 * until a commit or flush. Flushing goes in order: current record, appended records, header, memo
 * header and last the index, whose stamp depends on the finished table file.
 */
#include "runtime/dbf/dbf.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/dbf/fdx.h"
#include "runtime/dbf/fileio.h"
#include "runtime/dosfs/dosfs.h"

namespace rt::dbf {

namespace {

constexpr size_t kBlock = 512;               // .DBT block size
constexpr size_t kCacheBytes = 64 * 1024;    // records read ahead / appends held back
constexpr size_t kJumpBytes = 4096;         // read around a record reached by a jump
constexpr uint64_t kMaxMemo = 16u << 20;     // a memo larger than this is damage, not text

// Folds ASCII letters only. Bytes from 0x80 up pass unchanged, so the result does not depend on
// the locale.
std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return u;
}

// NUL counts as padding here as well as blank, but trim() below takes only blanks off the front.
std::string_view trim_right(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

std::string_view trim(std::string_view s) {
    s = trim_right(s);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// The memo file of a host table path: the extension DBT in the case of the table's extension,
// or a case twin that already exists in the directory (files from other systems).
std::string memo_host_path(const std::string& host) {
    // For "data/cust.dbf" the first guess is "data/cust.dbt", and for "CUST.DBF" it is "CUST.DBT".
    // One lower-case letter in the extension is enough to choose the lower-case form. A dot before
    // the last slash belongs to a directory and is not taken for an extension.
    size_t slash = host.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = host.rfind('.');
    bool lower = false;
    std::string stem = host;
    if (dot != std::string::npos && dot >= base) {
        stem = host.substr(0, dot);
        for (size_t i = dot + 1; i < host.size(); ++i)
            if (host[i] >= 'a' && host[i] <= 'z') lower = true;
    }
    std::string path = stem + (lower ? ".dbt" : ".DBT");
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return path;
    // The guess does not exist, so each directory entry is compared without regard to case. When
    // none matches, the guess itself is returned, which is the name create_where() then gives a
    // new memo file.
    const std::string dir = base ? host.substr(0, base) : "./";
    const std::string want = upper(path.substr(base));
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (upper(e->d_name) == want) {
                path = host.substr(0, base) + e->d_name;
                break;
            }
        ::closedir(d);
    }
    return path;
}

// The dot counts only after the last separator: "C:\DATA.OLD\CUST" becomes "C:\DATA.OLD\CUST.DBT"
// and is not cut at the directory's dot. The drive colon is a separator too, for paths such as
// "A:CUST".
std::string memo_dos_path(const std::string& dos) {
    size_t sep = dos.find_last_of("\\:/");
    size_t base = sep == std::string::npos ? 0 : sep + 1;
    size_t dot = dos.rfind('.');
    if (dot != std::string::npos && dot >= base) return dos.substr(0, dot) + ".DBT";
    return dos + ".DBT";
}

bool valid_date(std::string_view d) {
    if (d.size() != 8 || !std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    int y = std::stoi(std::string(d.substr(0, 4))), m = std::stoi(std::string(d.substr(4, 2))),
        day = std::stoi(std::string(d.substr(6, 2)));
    // February is given 29 days in the table, and the leap test afterwards takes the day away
    // again where needed: 20000229 passes, 19000229 does not.
    static const int mdays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || day < 1 || day > mdays[m - 1]) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return !(m == 2 && day == 29 && !leap);
}

// A decimal text ("-12", "3.5", "+.25") in the form of a field N(width, dec), rounded half away
// from zero. False when the text is no number or does not fit.
bool format_number(std::string_view text, int width, int dec, std::string* out) {
    bool neg = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        neg = text[0] == '-';
        text.remove_prefix(1);
    }
    size_t point = text.find('.');
    std::string_view ip = text.substr(0, point);
    std::string_view fp = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if ((ip.empty() && fp.empty()) || !digits(ip) || !digits(fp)) return false;
    // The work is done on the digits as text, so no binary rounding enters. "2.675" for two
    // decimals gives "2" and "67" with round_up set by the third decimal, then "267" becomes "268"
    // and prints as 2.68.
    std::string num(ip);
    std::string frac(fp);
    bool round_up = frac.size() > size_t(dec) && frac[size_t(dec)] >= '5';
    frac.resize(size_t(dec), '0');
    std::string all = num + frac;  // the value times 10^dec
    if (round_up) {
        // Carries through trailing nines. "9.99" with one decimal starts as "99", turns to "00"
        // and gets a leading 1, giving "100", which prints as 10.0.
        size_t i = all.size();
        while (i > 0 && all[i - 1] == '9') all[--i] = '0';
        if (i == 0) all.insert(all.begin(), '1');
        else ++all[i - 1];
    }
    while (all.size() < size_t(dec) + 1) all.insert(all.begin(), '0');
    std::string ipart = all.substr(0, all.size() - size_t(dec));
    // Strips leading zeros but keeps the last digit. For an all-zero part the search returns npos
    // and the minimum leaves one "0".
    ipart.erase(0, std::min(ipart.find_first_not_of('0'), ipart.size() - 1));
    std::string s = ipart;
    if (dec > 0) s += "." + all.substr(all.size() - size_t(dec));
    // The sign is put back only when a digit other than zero is left, so "-.004" with two decimals
    // is stored as 0.00 and not as -0.00.
    if (neg && all.find_first_not_of('0') != std::string::npos) s.insert(s.begin(), '-');
    if (s.size() > size_t(width)) return false;
    *out = std::string(size_t(width) - s.size(), ' ') + s;
    return true;
}

bool parse_double(std::string_view s, double* v) {
    s = trim(s);
    // from_chars does not take a leading plus, so it is removed first. The whole text must be
    // consumed, which makes "12abc" a failure and not 12.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

int64_t mtime_ns(const struct stat& st) {
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

// All the state of an open table. The invariant that ties appends together is that tail holds
// exactly count - disk_count records of record_len bytes each. The members marked mutable let the
// const getters read lazily, fill the cache and leave an error message.
struct Table::Impl {
    std::string name, memo_name;  // as shown in messages
    std::string host, memo_host;
    int fd = -1, mfd = -1;
    bool read_only = false;

    std::vector<FieldDef> fields;
    // Where each field starts within a record. The first is 1, because byte 0 is the deletion
    // mark.
    std::vector<int> offsets;
    uint8_t version = 3;
    uint16_t header_len = 0;
    uint16_t record_len = 0;
    uint32_t count = 0;       // records, with those still held back in tail
    uint32_t disk_count = 0;  // records in the file
    std::string tail;         // appended records disk_count + 1 .. count, not yet written
    bool header_dirty = false;

    uint64_t memo_size = 0;
    // The next free block as kept in the memo header. It is written back only by flush_all(), so
    // write_memo() also checks it against the file size.
    uint32_t memo_next = 1;
    bool memo_dirty = false;

    mutable std::string cache;  // records cache_first .. cache_first + cache_n - 1
    mutable uint32_t cache_first = 0, cache_n = 0;
    // The last record fetched from the file or the cache, used to tell a run through the table
    // from a jump.
    mutable uint32_t last_read = 0;

    uint32_t recno = 0;
    bool eof = true, bof = true, found = false;
    // The current record (blank at eof), read when first used: a lookup costs no file read.
    mutable std::string rec;
    mutable bool rec_loaded = true;
    bool rec_dirty = false;

    std::unique_ptr<Index> index;
    std::string index_host, index_name;
    int key_field = -1;
    // Kept up to date only while the index leads. In record order load_current() leaves it alone,
    // and set_order() looks it up again.
    Index::It pos;  // the current record's entry in key order
    bool by_index = true;
    // True when the index was built from the records at the last attach instead of being loaded
    // from its file.
    bool index_rebuilt = false;

    mutable std::string error;

    // Closes without writing. It serves an open that fails before a Table exists; a finished Table
    // has gone through close(), which sets both descriptors to -1.
    ~Impl() {
        if (fd >= 0) ::close(fd);
        if (mfd >= 0) ::close(mfd);
    }

    bool fail(const std::string& msg) const {
        error = name + ": " + msg;
        return false;
    }
    bool io_fail(const std::string& what) const { return fail(what + ": " + os_error()); }
    bool writable() const {
        if (fd < 0) return fail("the table is closed");
        if (read_only) return fail("the file is read-only");
        return true;
    }
    // Record numbers start at 1. With a header of 65 bytes and records of 11, record 3 begins at
    // 65 + 2 * 11 = 87. The product is taken in 64 bits because count times length can pass 4 GB.
    uint64_t record_offset(uint32_t n) const { return header_len + uint64_t(n - 1) * record_len; }
    std::string blank_record() const { return std::string(record_len, ' '); }
    // A view into rec, valid until the record changes. ensure() has to run first, or the bytes are
    // those of an earlier record.
    std::string_view field_bytes(int i) const {
        return std::string_view(rec).substr(size_t(offsets[size_t(i)]), size_t(fields[size_t(i)].length));
    }
    bool ordered() const { return index && by_index; }

    // Records -----------------------------------------------------------------------------

    bool read_record(uint32_t n, std::string* out) const {
        // Numbers above disk_count are appends not yet in the file, so they come out of tail. With
        // 100 records on disk, record 102 is the second one in tail, at offset (102 - 100 - 1) *
        // record_len.
        if (n > disk_count) {
            out->assign(tail, size_t(n - disk_count - 1) * record_len, record_len);
            return true;
        }
        if (n < cache_first || n >= cache_first + cache_n) {
            // A run through the file reads far ahead; a jump reads only a few neighbours.
            const size_t span = n == last_read + 1 ? kCacheBytes : kJumpBytes;
            // With 100-byte records a run loads 655 of them at once and a jump 40. At least one is
            // always loaded, and the next line stops the window at the last record on disk.
            uint32_t want = std::max<uint32_t>(1, uint32_t(span / record_len));
            want = std::min(want, disk_count - n + 1);
            cache.resize(size_t(want) * record_len);
            // The cache is marked empty before its buffer is overwritten, so a failed read cannot
            // leave half-filled bytes that pass for records.
            cache_n = 0;
            if (!pread_all(fd, cache.data(), cache.size(), record_offset(n)))
                return io_fail("cannot read record " + std::to_string(n));
            cache_first = n;
            cache_n = want;
        }
        // Set on a cache hit too. Otherwise a run that reaches the end of the window would look
        // like a jump and lose its read-ahead.
        last_read = n;
        out->assign(cache, size_t(n - cache_first) * record_len, record_len);
        return true;
    }

    bool ensure() const {
        if (rec_loaded) return true;
        rec_loaded = true;
        if (read_record(recno, &rec)) return true;
        rec = blank_record();
        return false;
    }

    // The index is marked dirty even when no key changed: writing to the table alters its size or
    // time, and the stamp saved with the index has to be renewed to match.
    bool write_record(uint32_t n, const std::string& r) {
        if (index) index->set_dirty();
        if (n > disk_count) {
            std::memcpy(tail.data() + size_t(n - disk_count - 1) * record_len, r.data(), record_len);
            return true;
        }
        if (!pwrite_all(fd, r.data(), record_len, record_offset(n)))
            return io_fail("cannot write record " + std::to_string(n));
        // The cached copy is updated along with the file, so a later read from the window does not
        // bring back the old bytes.
        if (n >= cache_first && n < cache_first + cache_n)
            std::memcpy(cache.data() + size_t(n - cache_first) * record_len, r.data(), record_len);
        return true;
    }

    // Writes the edited record back to the tail or the file. It has to run before recno or rec
    // changes, since both are needed to know what goes where; the callers that move the current
    // record do this first.
    bool commit() {
        if (!rec_dirty) return true;
        rec_dirty = false;
        return write_record(recno, rec);
    }

    // Writes the held-back appends, the end mark and then the count, so a crash in between
    // leaves a table that opens with the records it had.
    bool flush_tail() {
        if (tail.empty()) return true;
        std::string out = tail;
        out += '\x1A';
        // Starts at the slot after the last record on disk, so the first held-back record
        // overwrites the old end mark and the new mark lands after the last one.
        if (!pwrite_all(fd, out.data(), out.size(), record_offset(disk_count + 1)))
            return io_fail("cannot write records");
        // From here on write_record() sends changes to these records to the file and no longer to
        // tail, so this may change only after the bytes are written.
        disk_count = count;
        tail.clear();
        header_dirty = true;
        return write_header();
    }

    // Rewrites only the first 12 bytes; the field list and the rest of the header stay as they
    // are. Today's date goes in as the day of last update, with the year counted from 1900, so
    // 2024 is stored as 124.
    bool write_header() {
        unsigned char h[12];
        h[0] = version;
        DosDate d = rt::today();
        h[1] = uint8_t(std::clamp(d.year - 1900, 0, 255));
        h[2] = uint8_t(d.month);
        h[3] = uint8_t(d.day);
        // The count on disk and not the count with held-back appends, so the header does not
        // promise records that the file lacks.
        put32(h + 4, disk_count);
        put16(h + 8, header_len);
        put16(h + 10, record_len);
        if (!pwrite_all(fd, h, sizeof h, 0)) return io_fail("cannot write the header");
        if (index) index->set_dirty();
        header_dirty = false;
        return true;
    }

    // Each step runs even if an earlier one failed, so that as much as possible reaches the disk,
    // and ok remembers the failure. The error text is then that of the last step that failed. A
    // read-only table has nothing to write and succeeds.
    bool flush_all() {
        if (fd < 0) return fail("the table is closed");
        if (read_only) return true;
        bool ok = commit();
        ok = flush_tail() && ok;
        if (header_dirty) ok = write_header() && ok;
        if (memo_dirty && mfd >= 0) {
            unsigned char b[4];
            put32(b, memo_next);
            if (pwrite_all(mfd, b, 4, 0)) memo_dirty = false;
            else ok = fail(memo_name + ": cannot write the memo header: " + os_error());
        }
        // Last, because the stamp takes the table's size and modification time, which the writes
        // above change. After a failure the index is not saved, so its file does not get a stamp
        // for a half-written table.
        if (ok && index && index->dirty()) ok = save_index();
        return ok;
    }

    // Positioning -----------------------------------------------------------------------

    void at_eof() {
        // End of file is a position one past the last record with a blank record in the buffer, so
        // field reads there give blanks. Unsaved edits are dropped here, so callers commit first,
        // or as in zap() mean to discard them.
        recno = count + 1;
        eof = true;
        rec = blank_record();
        rec_loaded = true;
        rec_dirty = false;
        if (index) pos = index->end();
    }

    // Moves without reading: rec is marked stale and ensure() fetches it on demand. The caller
    // must have checked that n is between 1 and count.
    bool load_current(uint32_t n) {
        recno = n;
        rec_loaded = false;
        eof = false;
        if (ordered()) pos = index->find(n);
        return true;
    }

    bool go_top() { return go_end(true); }
    bool go_bottom() { return go_end(false); }

    // The first or last record, in index order when an index leads.
    bool go_end(bool top) {
        if (!commit()) return false;
        bof = false;
        if (count == 0) {
            bof = true;
            at_eof();
            return true;
        }
        // Dereferencing an entry gives a record number. The index has one entry for each record,
        // deleted ones included, so with count above zero begin() and prev(end()) both exist.
        if (ordered()) return load_current(top ? *index->begin() : *std::prev(index->end()));
        return load_current(top ? 1 : count);
    }

    // One step in the table's order: false at either end.
    bool step(bool forward) {
        if (forward) {
            if (eof) return false;
            // Zero means that no record follows, which works because record numbers start at 1.
            uint32_t next = 0;
            if (ordered()) {
                auto it = std::next(pos);
                if (it != index->end()) next = *it;
            } else if (recno < count) {
                next = recno + 1;
            }
            if (!next) {
                at_eof();
                return false;
            }
            return load_current(next);
        }
        if (count == 0) {
            bof = true;
            return false;
        }
        uint32_t prev = 0;
        if (ordered()) {
            // Going back from end of file lands on the last record. With 5 records and recno 6,
            // one step back gives 5, in index order the last entry.
            auto it = eof ? index->end() : pos;
            if (it != index->begin()) prev = *std::prev(it);
        } else {
            prev = eof ? count : recno - 1;
        }
        if (!prev) {
            bof = true;
            return false;  // stays on the first record
        }
        return load_current(prev);
    }

    // Memos -------------------------------------------------------------------------------

    bool read_memo(std::string_view field, std::string* out) const {
        out->clear();
        std::string_view t = trim(field);
        if (t.empty()) return true;
        uint64_t block = 0;
        // The field holds the block number as decimal text. Blank and zero both mean an empty
        // memo, since block 0 is the memo file's header.
        auto r = std::from_chars(t.data(), t.data() + t.size(), block);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size())
            return fail("a memo field holds no block number");
        if (block == 0) return true;
        if (mfd < 0) return fail("the memo file is not open");
        // Partial blocks count, as the last memo may not fill its block: a file of 1300 bytes has
        // blocks 0 to 2, and block 3 is refused.
        if (block >= memo_size / kBlock + (memo_size % kBlock ? 1 : 0))
            return fail("memo block " + std::to_string(block) + " is outside " + memo_name);
        uint64_t off = block * kBlock;
        char buf[8 * kBlock];
        while (off < memo_size) {
            size_t n = size_t(std::min<uint64_t>(sizeof buf, memo_size - off));
            if (!pread_all(mfd, buf, n, off)) return fail(memo_name + ": cannot read: " + os_error());
            // The text ends at the first Ctrl-Z, wherever it falls in the eight blocks read at a
            // time. The bytes after it are padding or other memos.
            if (const void* end = std::memchr(buf, 0x1A, n)) {
                out->append(buf, size_t(static_cast<const char*>(end) - buf));
                return true;
            }
            out->append(buf, n);
            if (out->size() > kMaxMemo) {
                out->clear();
                return fail("memo block " + std::to_string(block) + " has no end in " + memo_name);
            }
            off += n;
        }
        return true;  // ran to the end of the file without an end mark: keep the text
    }

    // Always adds at the end of the memo file. A changed memo gets new blocks and its old ones
    // stay behind unused, so a record on disk still points to whole text until its new block
    // number is written.
    bool write_memo(const std::string& text, uint32_t* block_out) {
        if (mfd < 0) return fail("the memo file is not open");
        if (text.find('\x1A') != std::string::npos) return fail("a memo may not hold Ctrl-Z");
        // Never below the end of the file: a damaged next-block number must not overwrite memos.
        uint64_t end_block = memo_size / kBlock + (memo_size % kBlock ? 1 : 0);
        uint64_t block = std::max<uint64_t>({memo_next, end_block, 1});
        // Two end marks follow the text, then zeros up to a full block. A text of 511 bytes makes
        // 513 and so takes two blocks.
        std::string data = text + "\x1A\x1A";
        uint64_t blocks = (data.size() + kBlock - 1) / kBlock;
        if (block + blocks > UINT32_MAX) return fail(memo_name + " is full");
        data.resize(size_t(blocks * kBlock), '\0');
        if (!pwrite_all(mfd, data.data(), data.size(), block * kBlock))
            return fail(memo_name + ": cannot write: " + os_error());
        memo_size = std::max(memo_size, (block + blocks) * kBlock);
        memo_next = uint32_t(block + blocks);
        memo_dirty = true;
        *block_out = uint32_t(block);
        return true;
    }

    // Index -------------------------------------------------------------------------------

    FdxStamp stamp() const {
        FdxStamp s;
        s.count = count;
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            s.size = uint64_t(st.st_size);
            s.mtime_ns = mtime_ns(st);
        }
        return s;
    }

    // The table must be fully written before this is called, because stamp() looks at the file as
    // it is now.
    bool save_index() {
        std::string why;
        if (!index->save(index_host, stamp(), &why))
            return fail(index_name + ": cannot write the index: " + why);
        return true;
    }

    void key_of(const std::string& r, char* out) const {
        index->make_key(r.data() + offsets[size_t(key_field)], out);
    }

    bool build_index() {
        // One flat buffer with the key of record n at (n - 1) * key_len. Reading in record order
        // lets read_record() work through its large windows.
        std::string keys(size_t(count) * index->key_len(), ' ');
        std::string r;
        for (uint32_t n = 1; n <= count; ++n) {
            if (!read_record(n, &r)) return false;
            key_of(r, keys.data() + size_t(n - 1) * index->key_len());
        }
        index->build(std::move(keys));
        return true;
    }
};

// ---------------------------------------------------------------------------------------

Table::Table(std::unique_ptr<Impl> p) : p_(std::move(p)) {}
// Flushes what is pending but has nowhere to report a failure. A caller that needs to know calls
// close() or flush() itself beforehand.
Table::~Table() {
    if (p_ && p_->fd >= 0) close();
}

namespace {

// Puts a normalised copy of the definitions in out: upper-case names and types, and fixed widths
// for D, L and M whatever was asked. The returns use the comma operator to set the message and
// yield false in one statement.
bool check_fields(const std::vector<FieldDef>& in, std::vector<FieldDef>* out, std::string* why) {
    if (in.empty()) return *why = "a table needs at least one field", false;
    if (in.size() > 128) return *why = "a table holds at most 128 fields", false;
    // Starts at 1 for the deletion mark that precedes the fields in each record.
    long total = 1;
    for (const FieldDef& f : in) {
        FieldDef d = f;
        d.name = upper(f.name);
        d.type = char(std::toupper(static_cast<unsigned char>(f.type)));
        const std::string label = "field " + (d.name.empty() ? std::string("\"\"") : d.name);
        bool name_ok = !d.name.empty() && d.name.size() <= 10 && d.name[0] >= 'A' && d.name[0] <= 'Z' &&
                       std::all_of(d.name.begin(), d.name.end(), [](char c) {
                           return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                       });
        if (!name_ok) return *why = label + ": a name is a letter, then letters, digits or _, up to 10", false;
        for (const FieldDef& o : *out)
            if (o.name == d.name) return *why = label + " is there twice", false;
        switch (d.type) {
            case 'C':
                if (d.length < 1 || d.length > 254) return *why = label + ": width 1 to 254", false;
                d.decimals = 0;
                break;
            case 'N':
                if (d.length < 1 || d.length > 19) return *why = label + ": width 1 to 19", false;
                // Decimals need room for the point and one digit before it: N(5,3) holds 9.999,
                // while N(5,4) is refused.
                if (d.decimals < 0 || (d.decimals > 0 && d.decimals > d.length - 2))
                    return *why = label + ": too many decimals for its width", false;
                break;
            case 'D': d.length = 8, d.decimals = 0; break;
            case 'L': d.length = 1, d.decimals = 0; break;
            case 'M': d.length = 10, d.decimals = 0; break;
            default: return *why = label + ": unknown type '" + std::string(1, d.type) + "'", false;
        }
        total += d.length;
        out->push_back(d);
    }
    if (total > 4000) return *why = "records longer than 4000 bytes", false;
    return true;
}

}  // namespace

struct Table::Where {
    std::string host, memo_host;  // memo_host empty: beside the table, found on the host
    std::string name, memo_name;  // as the caller named them
};

std::unique_ptr<Table> Table::open_where(const Where& w, std::string* error) {
    auto p = std::make_unique<Impl>();
    p->name = w.name;
    p->host = w.host;
    auto fail = [&](const std::string& msg) -> std::unique_ptr<Table> {
        if (error) *error = p->name + ": " + msg;
        return nullptr;
    };
    p->fd = ::open(w.host.c_str(), O_RDWR | O_CLOEXEC);
    // A file whose owner may not write is read-only as on DOS, whoever runs the program.
    struct stat mode {};
    if (p->fd >= 0 && ::fstat(p->fd, &mode) == 0 && !(mode.st_mode & S_IWUSR)) {
        ::close(p->fd);
        // Makes the refused permission look like a failed open, so the test below takes the
        // read-only path. The error number is set after the close, which could change it.
        p->fd = -1;
        errno = EACCES;
    }
    if (p->fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        p->fd = ::open(w.host.c_str(), O_RDONLY | O_CLOEXEC);
        p->read_only = true;
    }
    if (p->fd < 0) return fail(errno == ENOENT ? "no such file" : os_error());
    struct stat st {};
    if (::fstat(p->fd, &st) != 0) return fail(os_error());
    if (!S_ISREG(st.st_mode)) return fail("not a file");
    const uint64_t size = uint64_t(st.st_size);

    unsigned char h[32];
    if (size < 32 || !pread_all(p->fd, h, 32, 0)) return fail("too short for a table header");
    p->version = h[0];
    if (h[0] != 0x03 && h[0] != 0x83) {
        char v[8];
        std::snprintf(v, sizeof v, "0x%02X", h[0]);
        return fail(std::string("not a dBASE III table (version byte ") + v + ")");
    }
    // Taken from the file unchecked at this point. The length tests below must pass before a
    // record offset is computed from these three values.
    p->count = p->disk_count = get32(h + 4);
    p->header_len = get16(h + 8);
    p->record_len = get16(h + 10);
    // The smallest header is 32 fixed bytes, one 32-byte field descriptor and the end mark, 65 in
    // all.
    if (p->header_len < 32 + 32 + 1)
        return fail("header length " + std::to_string(p->header_len) + " leaves no room for a field");
    if (p->header_len > size)
        return fail("header length " + std::to_string(p->header_len) + " is larger than the file");
    std::string hdr(p->header_len, '\0');
    if (!pread_all(p->fd, hdr.data(), hdr.size(), 0)) return fail("cannot read the header: " + os_error());
    const auto* hb = reinterpret_cast<const unsigned char*>(hdr.data());

    size_t at = 32;
    int total = 1;
    bool ended = false;
    // Walks the descriptors 32 bytes at a time until the 0x0D mark. Running out of header without
    // finding it is an error, so a damaged list is not read as fields.
    while (at < p->header_len) {
        if (hb[at] == 0x0D) {
            ended = true;
            break;
        }
        const std::string nth = "field " + std::to_string(p->fields.size() + 1);
        if (at + 32 > p->header_len) return fail(nth + " runs past the header");
        FieldDef f;
        size_t len = 0;
        while (len < 11 && hb[at + len] != 0) ++len;
        f.name = upper(std::string_view(hdr).substr(at, len));
        if (f.name.empty()) return fail(nth + " has no name");
        for (char c : f.name)
            if (static_cast<unsigned char>(c) < 0x20) return fail(nth + " has a damaged name");
        f.type = char(std::toupper(hb[at + 11]));
        f.length = hb[at + 16];
        f.decimals = hb[at + 17];
        const std::string label = "field " + f.name;
        if (f.length == 0) return fail(label + " has width 0");
        switch (f.type) {
            case 'C': f.decimals = 0; break;
            case 'N':
            case 'F':
                // F fields are handled as N from here on, so the rest of the code has one numeric
                // type.
                f.type = 'N';
                // Less strict than check_fields(), so that tables from other programs open: N(5,4)
                // is accepted here although create() would refuse it.
                if (f.decimals && f.decimals >= f.length) return fail(label + " has more decimals than width");
                break;
            case 'D': if (f.length != 8) return fail(label + ": a date field is 8 wide"); break;
            case 'L': if (f.length != 1) return fail(label + ": a logical field is 1 wide"); break;
            case 'M': if (f.length != 10) return fail(label + ": a memo field is 10 wide"); break;
            default: {
                char t[8];
                std::snprintf(t, sizeof t, "0x%02X", hb[at + 11]);
                return fail(label + " has an unknown type (" + t + ")");
            }
        }
        // The running total before adding the width is the field's offset, and after the last
        // field it is the record length to compare with the header.
        p->offsets.push_back(total);
        total += f.length;
        p->fields.push_back(f);
        at += 32;
    }
    if (!ended) return fail("the field list has no end mark");
    if (p->fields.empty()) return fail("the table has no fields");
    // Here at is the position of the end mark, so at + 1 is the exact header length, and up to 31
    // spare bytes are tolerated. With two fields the mark is at 96, and lengths from 97 to 128
    // pass.
    if (p->header_len > at + 1 + 31)
        return fail("header length " + std::to_string(p->header_len) + " does not match " +
                    std::to_string(p->fields.size()) + " fields");
    if (p->record_len != total)
        return fail("record length " + std::to_string(p->record_len) + " does not match its fields (" +
                    std::to_string(total) + ")");
    // Ensures that each record the count promises lies inside the file. Extra bytes are allowed,
    // for the end mark or for records written before a crash kept the count from being updated.
    if (p->header_len + uint64_t(p->count) * p->record_len > size)
        return fail("record count " + std::to_string(p->count) + " is larger than the file holds");

    // The field list decides whether a memo file is needed, not the version byte.
    bool memo = std::any_of(p->fields.begin(), p->fields.end(), [](const FieldDef& f) { return f.type == 'M'; });
    if (memo) {
        p->memo_host = w.memo_host.empty() ? memo_host_path(w.host) : w.memo_host;
        p->memo_name = w.memo_name.empty() ? p->memo_host : w.memo_name;
        if (!p->read_only) p->mfd = ::open(p->memo_host.c_str(), O_RDWR | O_CLOEXEC);
        // A memo file that can only be read makes the whole table read-only. When the table
        // already was, no write open was tried and errno means nothing, hence the first condition.
        if (p->mfd < 0 && (p->read_only || errno == EACCES || errno == EROFS || errno == EPERM)) {
            p->mfd = ::open(p->memo_host.c_str(), O_RDONLY | O_CLOEXEC);
            if (p->mfd >= 0) p->read_only = true;
        }
        if (p->mfd < 0)
            return fail("cannot open the memo file " + p->memo_name + ": " +
                        (errno == ENOENT ? std::string("no such file") : os_error()));
        struct stat ms {};
        if (::fstat(p->mfd, &ms) != 0 || !S_ISREG(ms.st_mode)) return fail(p->memo_name + " is not a file");
        p->memo_size = uint64_t(ms.st_size);
        unsigned char mb[4];
        if (p->memo_size < 4 || !pread_all(p->mfd, mb, 4, 0))
            return fail("the memo file " + p->memo_name + " is too short");
        p->memo_next = get32(mb);
    }
    p->rec = p->blank_record();
    auto t = std::unique_ptr<Table>(new Table(std::move(p)));
    if (!t->p_->go_top()) {
        if (error) *error = t->p_->error;
        return nullptr;
    }
    return t;
}

std::unique_ptr<Table> Table::create_where(const Where& w, const std::vector<FieldDef>& in,
                                           std::string* error) {
    std::string why;
    std::vector<FieldDef> fields;
    if (!check_fields(in, &fields, &why)) {
        if (error) *error = w.name + ": " + why;
        return nullptr;
    }
    bool memo = std::any_of(fields.begin(), fields.end(), [](const FieldDef& f) { return f.type == 'M'; });
    std::string h(32, '\0');
    h[0] = memo ? char(0x83) : char(0x03);
    DosDate d = rt::today();
    h[1] = char(std::clamp(d.year - 1900, 0, 255));
    h[2] = char(d.month);
    h[3] = char(d.day);
    int rec_len = 1;
    for (const FieldDef& f : fields) rec_len += f.length;
    // Points into h, so it may be used only before the loop below makes the string grow, which can
    // move its buffer.
    auto* hp = reinterpret_cast<unsigned char*>(h.data());
    put16(hp + 8, uint16_t(32 + 32 * fields.size() + 1));
    put16(hp + 10, uint16_t(rec_len));
    h[29] = 0x01;  // language driver: code page 437, so other readers decode the text right
    // A name has at most 10 characters after check_fields(), so the 11-byte name slot keeps a
    // closing NUL.
    for (const FieldDef& f : fields) {
        std::string desc(32, '\0');
        std::memcpy(desc.data(), f.name.data(), f.name.size());
        desc[11] = f.type;
        desc[16] = char(f.length);
        desc[17] = char(f.decimals);
        h += desc;
    }
    h += '\x0D';
    h += '\x1A';
    // Keeps the memo path that was worked out here, so the open at the end uses the same file
    // without searching again.
    Where at = w;
    if (memo) {
        if (at.memo_host.empty()) at.memo_host = memo_host_path(w.host);
        std::string m(kBlock, '\0');
        m[0] = 1;  // the next free block
        // The memo file comes first: if it cannot be made, the function returns before writing a
        // table that would need it.
        if (!write_whole(at.memo_host, m, &why)) {
            if (error) *error = w.name + ": cannot create the memo file: " + why;
            return nullptr;
        }
    }
    if (!write_whole(w.host, h, &why)) {
        if (error) *error = w.name + ": cannot create: " + why;
        return nullptr;
    }
    // Opening the new file through the normal path gives it the same checks and the same starting
    // state as an existing table.
    return open_where(at, error);
}

namespace {

// A DOS table path and its memo path on the host; false (with the message) for no such drive
// or directory.
bool resolve(const std::string& dos_path, Table::Where* w, std::string* error) {
    // Both paths are translated before anything is opened, and the memo's from its own DOS name,
    // not from the table's host path.
    auto host = rt::dos::to_host(dos_path);
    auto memo = rt::dos::to_host(memo_dos_path(dos_path));
    if (!host || !memo) {
        if (error) *error = dos_path + ": no such drive or directory";
        return false;
    }
    w->host = *host;
    w->memo_host = *memo;
    w->name = dos_path;
    w->memo_name = memo_dos_path(dos_path);
    return true;
}

}  // namespace

std::unique_ptr<Table> Table::create(const std::string& dos_path, const std::vector<FieldDef>& fields,
                                     std::string* error) {
    Where w;
    if (!resolve(dos_path, &w, error)) return nullptr;
    return create_where(w, fields, error);
}

std::unique_ptr<Table> Table::open(const std::string& dos_path, std::string* error) {
    Where w;
    if (!resolve(dos_path, &w, error)) return nullptr;
    return open_where(w, error);
}

std::unique_ptr<Table> Table::create_host(const std::string& host_path, const std::vector<FieldDef>& fields,
                                          std::string* error) {
    Where w{host_path, "", host_path, ""};
    return create_where(w, fields, error);
}

std::unique_ptr<Table> Table::open_host(const std::string& host_path, std::string* error) {
    Where w{host_path, "", host_path, ""};
    return open_where(w, error);
}

// Navigation and fields ----------------------------------------------------------------

const std::string& Table::name() const { return p_->name; }
const std::vector<FieldDef>& Table::fields() const { return p_->fields; }
bool Table::read_only() const { return p_->read_only; }
uint32_t Table::record_count() const { return p_->count; }
uint32_t Table::recno() const { return p_->recno; }
bool Table::eof() const { return p_->eof; }
bool Table::bof() const { return p_->bof; }
const std::string& Table::last_error() const { return p_->error; }
bool Table::has_index() const { return p_->index != nullptr; }
bool Table::index_rebuilt() const { return p_->index_rebuilt; }
bool Table::by_index() const { return p_->ordered(); }
bool Table::found() const { return p_->found; }

// Field names are stored in upper case, so folding the wanted name makes the match independent of
// case. If a file has the same name twice, the first one is found.
int Table::field_index(std::string_view name) const {
    const std::string u = upper(trim(name));
    for (size_t i = 0; i < p_->fields.size(); ++i)
        if (p_->fields[i].name == u) return int(i);
    return -1;
}

bool Table::go_top() {
    p_->error.clear();
    if (p_->fd < 0) return p_->fail("the table is closed");
    return p_->go_top();
}

bool Table::go_bottom() {
    p_->error.clear();
    if (p_->fd < 0) return p_->fail("the table is closed");
    return p_->go_bottom();
}

// A number out of range goes to end of file and returns false with an empty last_error(), whereas
// a failed write returns false with a message. skip() and seek() can be told apart in the same
// way.
bool Table::go(uint32_t n) {
    p_->error.clear();
    if (p_->fd < 0) return p_->fail("the table is closed");
    if (!p_->commit()) return false;
    p_->bof = false;
    if (n < 1 || n > p_->count) {
        p_->at_eof();
        return false;
    }
    return p_->load_current(n);
}

// Commits once and then steps, as the records passed on the way are not edited. With 5 records,
// skipping -10 from record 3 visits 2 and 1, then sets bof and returns false with record 1 still
// current. Skipping 0 tells whether there is a current record.
bool Table::skip(int n) {
    p_->error.clear();
    if (p_->fd < 0) return p_->fail("the table is closed");
    if (!p_->commit()) return false;
    p_->bof = false;
    if (n == 0) return !p_->eof;
    const bool forward = n > 0;
    const long steps = std::labs(long(n));
    for (long i = 0; i < steps; ++i)
        if (!p_->step(forward)) return false;
    return true;
}

// Adds the blank record in memory only. It becomes current and later edits are committed into
// tail, or into the file if the tail has been written by then. With 100-byte records the tail goes
// out at the 656th append.
bool Table::append_blank() {
    p_->error.clear();
    if (!p_->writable() || !p_->commit()) return false;
    if (p_->count == UINT32_MAX) return p_->fail("the table is full");
    const std::string blank = p_->blank_record();
    p_->tail += blank;
    ++p_->count;
    p_->header_dirty = true;
    if (p_->index) {
        // The index gets the key of the blank record at once, to keep one entry for each record.
        // put_at() moves the entry when the key field is filled in.
        std::string key(size_t(p_->index->key_len()), ' ');
        p_->key_of(blank, key.data());
        p_->index->append(key.data());
    }
    p_->recno = p_->count;
    p_->rec = blank;
    p_->rec_loaded = true;
    p_->eof = p_->bof = false;
    if (p_->ordered()) p_->pos = p_->index->find(p_->recno);
    if (p_->tail.size() >= kCacheBytes) return p_->flush_tail();
    return true;
}

// Text, number and date fields come back with their padding, logical ones as T, F or ?, and memos
// as their full text. Failures return an empty string, so last_error() is what tells them from an
// empty memo.
std::string Table::get_at(int i) const {
    p_->error.clear();
    if (i < 0 || size_t(i) >= p_->fields.size()) {
        p_->fail("no field number " + std::to_string(i + 1));
        return "";
    }
    const FieldDef& f = p_->fields[size_t(i)];
    if (!p_->ensure()) return "";
    std::string_view raw = p_->field_bytes(i);
    switch (f.type) {
        case 'L': {
            char c = raw[0];
            if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return "T";
            if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return "F";
            return "?";
        }
        case 'M': {
            std::string text;
            if (!p_->read_memo(raw, &text)) {
                // The message already begins with the table name and ": ", which fail() will add
                // again, so that prefix is cut before the record and field are put in front.
                std::string why = p_->error.substr(std::min(p_->error.size(), p_->name.size() + 2));
                p_->fail("record " + std::to_string(p_->recno) + ", field " + f.name + ": " + why);
                return "";
            }
            return text;
        }
        default: return std::string(raw);
    }
}

std::string Table::get(std::string_view field) const {
    int i = field_index(field);
    if (i < 0) {
        p_->fail("no field " + upper(field));
        return "";
    }
    return get_at(i);
}

std::string Table::get_trimmed(std::string_view field) const {
    std::string v = get(field);
    v.resize(trim_right(v).size());
    return v;
}

double Table::get_number(std::string_view field) const {
    double v = 0;
    return parse_double(get(field), &v) ? v : 0;
}

// Whole numbers are parsed directly, because a double would lose digits beyond about 15. Text with
// a fraction goes through a double and is cut towards zero: "12.75" gives 12 and "-3.9" gives -3.
// Blank or unreadable text gives 0.
long long Table::get_int(std::string_view field) const {
    std::string s(trim(get(field)));
    std::string_view t = s;
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    long long v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return v;
    double d = 0;
    // The limit lies just below 2^63, about 9.22e18, since casting a larger double to long long is
    // undefined.
    if (!parse_double(s, &d) || !std::isfinite(d) || std::fabs(d) >= 9.2e18) return 0;
    return static_cast<long long>(d);
}

bool Table::get_bool(std::string_view field) const { return get(field) == "T"; }

bool Table::put(std::string_view field, const std::string& value) {
    int i = field_index(field);
    if (i < 0) {
        p_->error.clear();
        return p_->fail("no field " + upper(field));
    }
    return put_at(i, value);
}

// Builds the new field bytes completely before touching the record, so a rejected value leaves it
// as it was. Only the buffer changes here, apart from memo text, which goes to its file at once;
// the record itself waits for commit().
bool Table::put_at(int i, const std::string& value) {
    p_->error.clear();
    if (!p_->writable()) return false;
    if (i < 0 || size_t(i) >= p_->fields.size()) return p_->fail("no field number " + std::to_string(i + 1));
    if (p_->eof) return p_->fail("no current record");
    if (!p_->ensure()) return false;
    const FieldDef& f = p_->fields[size_t(i)];
    const std::string label = "field " + f.name;
    std::string stored;
    switch (f.type) {
        case 'C':
            // Text that is too long is cut to the field's width without an error, unlike a number,
            // which is refused.
            stored = value.substr(0, size_t(f.length));
            stored.resize(size_t(f.length), ' ');
            break;
        case 'N': {
            std::string_view t = trim(value);
            if (t.empty()) {
                stored.assign(size_t(f.length), ' ');
            } else if (!format_number(t, f.length, f.decimals, &stored)) {
                return p_->fail(label + ": \"" + std::string(t.substr(0, 40)) + "\" is not a number that fits N(" +
                                std::to_string(f.length) + "," + std::to_string(f.decimals) + ")");
            }
            break;
        }
        case 'D': {
            std::string_view t = trim(value);
            if (t.empty()) stored.assign(8, ' ');
            else if (valid_date(t)) stored = std::string(t);
            else return p_->fail(label + ": \"" + std::string(t.substr(0, 20)) + "\" is not a date (YYYYMMDD)");
            break;
        }
        case 'L': {
            std::string_view t = trim(value);
            // A blank value is stored as a blank, one character is upper-cased, and longer text
            // becomes 0, which none of the tests below accept. So "y" is stored as T, but "TRUE"
            // is refused.
            char c = t.empty() ? ' ' : t.size() == 1 ? char(std::toupper(static_cast<unsigned char>(t[0]))) : 0;
            if (c == 'T' || c == 'Y') stored = "T";
            else if (c == 'F' || c == 'N') stored = "F";
            else if (c == '?' || c == ' ') stored = std::string(1, c);
            else return p_->fail(label + ": \"" + std::string(t.substr(0, 20)) + "\" is not T, F or ?");
            break;
        }
        case 'M': {
            if (value.empty()) {
                stored.assign(10, ' ');
                break;
            }
            uint32_t block = 0;
            if (!p_->write_memo(value, &block)) return false;
            char b[16];
            // Right-aligned in ten places, the width of a memo field. The largest 32-bit number,
            // 4294967295, just fits.
            std::snprintf(b, sizeof b, "%10u", block);
            stored = b;
            break;
        }
    }
    const bool keyed = p_->index && p_->key_field == i;
    // Each case above made stored exactly as long as the field, which is what keeps this copy
    // inside it.
    std::memcpy(p_->rec.data() + p_->offsets[size_t(i)], stored.data(), stored.size());
    p_->rec_dirty = true;
    if (keyed) {
        std::string key(size_t(p_->index->key_len()), ' ');
        p_->key_of(p_->rec, key.data());
        // The key follows the edit at once, before the record is written. The entry may move to
        // another place in the order, so pos is looked up again, and a later skip() goes on from
        // the new place.
        p_->index->replace(p_->recno, key.data());
        if (p_->ordered()) p_->pos = p_->index->find(p_->recno);
    }
    return true;
}

bool Table::put_number(std::string_view field, double value) {
    p_->error.clear();
    int i = field_index(field);
    if (i < 0) return p_->fail("no field " + upper(field));
    const FieldDef& f = p_->fields[size_t(i)];
    if (f.type != 'N') return p_->fail("field " + f.name + " is not numeric");
    if (!std::isfinite(value)) return p_->fail("field " + f.name + ": not a number");
    char buf[400];
    // Prints three decimals more than the field has and leaves the rounding to format_number(). So
    // 2.5 for a field without decimals is "2.500" and is stored as 3, where printing it directly
    // with no decimals would give 2.
    std::snprintf(buf, sizeof buf, "%.*f", f.decimals + 3, value);
    return put_at(i, buf);
}

bool Table::deleted() const { return !p_->eof && p_->ensure() && p_->rec[0] == '*'; }

// Only sets the mark in byte 0. The record keeps its number, its index entry and its place when
// moving through the table.
bool Table::set_deleted(bool on) {
    p_->error.clear();
    if (!p_->writable()) return false;
    if (p_->eof) return p_->fail("no current record");
    if (!p_->ensure()) return false;
    p_->rec[0] = on ? '*' : ' ';
    p_->rec_dirty = true;
    return true;
}

bool Table::flush() {
    p_->error.clear();
    return p_->flush_all();
}

bool Table::zap() {
    p_->error.clear();
    if (!p_->writable()) return false;
    // Pending edits, held-back appends and cached records belong to the contents being thrown
    // away. Left in place, they could be written into or read from the emptied table.
    p_->rec_dirty = false;
    p_->tail.clear();
    p_->cache_n = 0;
    const char end = '\x1A';
    if (::ftruncate(p_->fd, off_t(p_->header_len)) != 0 || !pwrite_all(p_->fd, &end, 1, p_->header_len))
        return p_->io_fail("cannot empty the table");
    p_->count = p_->disk_count = 0;
    if (!p_->write_header()) return false;
    if (p_->mfd >= 0) {
        // Block 0 of an empty memo file: the first byte makes the next free block 1 and the rest
        // is zero.
        unsigned char b[kBlock] = {1};
        if (::ftruncate(p_->mfd, 0) != 0 || !pwrite_all(p_->mfd, b, kBlock, 0))
            return p_->fail(p_->memo_name + ": cannot empty the memo file: " + os_error());
        p_->memo_size = kBlock;
        p_->memo_next = 1;
        p_->memo_dirty = false;
    }
    // Before at_eof(), which takes its position from the end of the index and needs the emptied
    // one.
    if (p_->index) p_->index->clear();
    p_->bof = true;
    p_->at_eof();
    return true;
}

// The files are closed even when the flush fails, and the result reports that failure. Afterwards
// the table looks empty and at end of file, so getters give blanks, and calling this again does
// nothing and returns true.
bool Table::close() {
    p_->error.clear();
    if (p_->fd < 0) return true;
    bool ok = p_->flush_all();
    // After flush_all(), which saves it, and before at_eof(), which would otherwise take a
    // position in it.
    p_->index.reset();
    ::close(p_->fd);
    p_->fd = -1;
    if (p_->mfd >= 0) ::close(p_->mfd);
    p_->mfd = -1;
    p_->count = 0;
    p_->at_eof();
    return ok;
}

// Index ----------------------------------------------------------------------------------

bool Table::index_attach(const std::string& host, const std::string& shown, const IndexKey& key, bool build) {
    p_->error.clear();
    if (p_->fd < 0) return p_->fail("the table is closed");
    int f = field_index(key.field);
    if (f < 0) return p_->fail(shown + ": the table has no field " + upper(key.field));
    const FieldDef& fd = p_->fields[size_t(f)];
    if (fd.type == 'M') return p_->fail(shown + ": a memo field cannot be a key");
    // An index already attached is saved and dropped first, so a table has one index at a time. If
    // that fails, the new one is not attached.
    if (p_->index && !index_close()) return false;
    if (!p_->commit()) return false;
    // Appends held back must be in the file before its size and time stamp the index.
    if (!p_->read_only && (!p_->flush_tail() || (p_->header_dirty && !p_->write_header()))) return false;
    // A length of zero or less means the whole field, and a longer one is cut to the field's
    // width, so a key does not reach into the next field.
    const int len = key.length <= 0 ? fd.length : std::min(key.length, fd.length);
    auto ix = std::make_unique<Index>(fd.name, len, key.upper);
    p_->key_field = f;
    p_->index_host = host;
    p_->index_name = shown;
    p_->index_rebuilt = false;
    std::string why;
    const bool loaded = !build && ix->load(host, p_->stamp(), &why);
    // Installed before it is filled, because build_index() and save_index() work on the member. If
    // either fails, it is taken out again and the table goes on without an index.
    p_->index = std::move(ix);
    if (!loaded) {
        p_->index_rebuilt = true;
        // Reached when a build was asked for or the index file could not be loaded for this stamp.
        // On a read-only table the index is built in memory only and no file is written.
        if (!p_->build_index() || (!p_->read_only && !p_->save_index())) {
            p_->index.reset();
            p_->key_field = -1;
            return false;
        }
    }
    p_->by_index = true;
    return p_->go_top();
}

bool Table::index_open_host(const std::string& host, const IndexKey& key) {
    return index_attach(host, host, key, false);
}

bool Table::index_create_host(const std::string& host, const IndexKey& key) {
    return index_attach(host, host, key, true);
}

bool Table::index_open(const std::string& dos_path, const IndexKey& key) {
    auto host = rt::dos::to_host(dos_path);
    if (!host) {
        p_->error.clear();
        return p_->fail(dos_path + ": no such drive or directory");
    }
    return index_attach(*host, dos_path, key, false);
}

bool Table::index_create(const std::string& dos_path, const IndexKey& key) {
    auto host = rt::dos::to_host(dos_path);
    if (!host) {
        p_->error.clear();
        return p_->fail(dos_path + ": no such drive or directory");
    }
    return index_attach(*host, dos_path, key, true);
}

// Writes all pending changes, not just the index, because the stamp must describe the finished
// table. The current record stays current, and moves follow record order from here on.
bool Table::index_close() {
    p_->error.clear();
    if (!p_->index) return true;
    bool ok = p_->flush_all();
    p_->index.reset();
    p_->key_field = -1;
    return ok;
}

void Table::set_order(bool by_index) {
    p_->by_index = by_index;
    // Moves in record order do not maintain pos, so it is found again for the current record. At
    // end of file it is not needed, as step() starts from the index's end there.
    if (p_->ordered() && !p_->eof) p_->pos = p_->index->find(p_->recno);
}

// Looks for a whole key, not a prefix, and works even while record order is set. Without a match
// it goes to end of file with found false and no message. The found flag keeps its value until the
// next seek.
bool Table::seek(std::string_view key) {
    p_->error.clear();
    p_->found = false;
    if (!p_->index) return p_->fail("no index is open");
    if (!p_->commit()) return false;
    p_->bof = false;
    const size_t len = size_t(p_->index->key_len());
    // A text longer than the key is equal only when what lies beyond the key is blank.
    if (key.size() > len && !trim_right(key.substr(len)).empty()) {
        p_->at_eof();
        return false;
    }
    // Shorter text is filled with blanks as the fields are, then goes through the same make_key()
    // as the records, so both sides of the comparison are formed alike.
    std::string padded(key.substr(0, std::min(len, key.size())));
    padded.resize(len, ' ');
    std::string probe(len, ' ');
    p_->index->make_key(padded.data(), probe.data());
    auto it = p_->index->find_key(probe.data());
    if (it == p_->index->end()) {
        p_->at_eof();
        return false;
    }
    if (!p_->load_current(*it)) return false;
    // load_current() sets the position only when the index leads, so the entry found is stored
    // here in either case.
    p_->pos = it;
    p_->found = true;
    return true;
}

}  // namespace rt::dbf
