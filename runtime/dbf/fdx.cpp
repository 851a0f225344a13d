/*
 * Keeps a table's key index in memory and moves it to and from its file. The keys lie in one arena
 * of fixed-width slots, record r at (r - 1) * key_len_, while a tree holds just record numbers and
 * orders them by reading those slots. A slot must therefore be filled before its record enters the
 * tree and stay unchanged while it is there. Saving writes a 64-byte header and the entries in
 * tree order; loading accepts them only if header, table stamp, checksum and order all agree.
 */
#include "runtime/dbf/fdx.h"


#include <algorithm>
#include <cstring>
#include <numeric>

#include "runtime/dbf/fileio.h"

namespace rt::dbf {

namespace {

constexpr char kMagic[8] = {'K', 'X', 'F', 'D', 'X', '\r', '\n', '\x1A'};
constexpr uint16_t kVersion = 1;
constexpr size_t kHeader = 64;

// Table-driven CRC-32 with the reflected polynomial. Passing an earlier result as crc continues
// that run, because the inversion on entry undoes the one on return.
uint32_t crc32(const unsigned char* p, size_t n, uint32_t crc = 0) {
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace

Index::Index(std::string field, int key_len, bool upper)
    : field_(std::move(field)), key_len_(key_len), upper_(upper), tree_(Less{this}) {}

// Bytes compare as unsigned. Equal keys fall back to the record number, so duplicates can coexist
// in the tree and are walked in append order.
bool Index::less(const char* ka, uint32_t ra, const char* kb, uint32_t rb) const {
    int c = std::memcmp(ka, kb, size_t(key_len_));
    return c < 0 || (c == 0 && ra < rb);
}

// Reads exactly key_len_ bytes and writes no terminator. Only ASCII a-z is folded; other bytes
// pass through as they are.
void Index::make_key(const char* field_bytes, char* out) const {
    std::memcpy(out, field_bytes, size_t(key_len_));
    if (upper_)
        for (int i = 0; i < key_len_; ++i)
            if (out[i] >= 'a' && out[i] <= 'z') out[i] = char(out[i] - 'a' + 'A');
}

void Index::clear() {
    tree_.clear();
    arena_.clear();
    dirty_ = true;
}

// Takes the keys joined in record order: 30 bytes with a key length of 10 make records 1 to 3.
// Inserting in sorted order with the end as hint spares a search per record.
void Index::build(std::string keys) {
    tree_.clear();
    arena_ = std::move(keys);
    const uint32_t n = uint32_t(arena_.size() / size_t(key_len_));
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 1u);
    Less cmp{this};
    std::stable_sort(order.begin(), order.end(), cmp);
    for (uint32_t r : order) tree_.insert(tree_.end(), r);
    dirty_ = true;
}

void Index::append(const char* key) {
    arena_.append(key, size_t(key_len_));
    tree_.insert(tree_.end(), size() + 1);  // its record number; appends mostly sort last
    dirty_ = true;
}

void Index::replace(uint32_t recno, const char* key) {
    if (std::memcmp(this->key(recno), key, size_t(key_len_)) == 0) return;
    tree_.erase(recno);  // while the old key still orders it
    std::memcpy(arena_.data() + size_t(recno - 1) * key_len_, key, size_t(key_len_));
    tree_.insert(recno);
    dirty_ = true;
}

// Real records start at 1, so probing with record 0 lands before all duplicates, on the lowest
// record number with that key.
Index::It Index::find_key(const char* key) const {
    auto it = tree_.lower_bound(Probe{key, 0});
    if (it != tree_.end() && std::memcmp(this->key(*it), key, size_t(key_len_)) == 0) return it;
    return tree_.end();
}

bool Index::load(const std::string& host_path, const FdxStamp& table, std::string* why) {
    std::string data;
    if (!read_whole(host_path, &data, why)) return false;
    auto bad = [&](const char* what) {
        *why = what;
        return false;
    };
    if (data.size() < kHeader) return bad("shorter than its header");
    const auto* h = reinterpret_cast<const unsigned char*>(data.data());
    if (std::memcmp(h, kMagic, 8) != 0) return bad("not an index file");
    if (get16(h + 8) != kVersion) return bad("of another version");
    if (((h[10] & 1) != 0) != upper_) return bad("of another key");
    char name[13] = {};
    std::memcpy(name, h + 12, 12);
    if (field_ != name || get16(h + 24) != key_len_) return bad("of another key");
    const uint32_t count = get32(h + 28), n = get32(h + 32);
    // Count, size and modification time must all match, so an index left behind by a table change
    // is refused.
    if (count != table.count || n != table.count || get64(h + 40) != table.size ||
        int64_t(get64(h + 48)) != table.mtime_ns)
        return bad("older than its table");
    const size_t entry = size_t(key_len_) + 4;
    if (data.size() != kHeader + size_t(n) * entry) return bad("of the wrong length");
    if (crc32(h + kHeader, size_t(n) * entry) != get32(h + 36)) return bad("damaged");

    std::string arena(size_t(n) * key_len_, ' ');
    std::vector<uint32_t> order;
    order.reserve(n);
    std::vector<bool> seen(size_t(n) + 1, false);
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char* e = h + kHeader + size_t(i) * entry;
        uint32_t r = get32(e + key_len_);
        // With n entries, numbers within 1..n and no repeats, every arena slot gets filled exactly
        // once.
        if (r < 1 || r > n || seen[r]) return bad("damaged");
        seen[r] = true;
        std::memcpy(arena.data() + size_t(r - 1) * key_len_, e, size_t(key_len_));
        order.push_back(r);
    }
    // The order check reads keys through arena_, so the old contents go first. Earlier failures
    // leave the index untouched; this one leaves it empty.
    tree_.clear();
    arena_ = std::move(arena);
    for (uint32_t i = 1; i < n; ++i)
        if (!less(key(order[i - 1]), order[i - 1], key(order[i]), order[i])) {
            arena_.clear();
            return bad("out of order");
        }
    for (uint32_t r : order) tree_.insert(tree_.end(), r);
    dirty_ = false;
    return true;
}

bool Index::save(const std::string& host_path, const FdxStamp& table, std::string* error) {
    const size_t entry = size_t(key_len_) + 4;
    std::string out(kHeader, '\0');
    out.reserve(kHeader + tree_.size() * entry);
    auto* h = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(h, kMagic, 8);
    put16(h + 8, kVersion);
    h[10] = upper_ ? 1 : 0;
    std::memcpy(h + 12, field_.data(), std::min<size_t>(field_.size(), 12));
    put16(h + 24, uint16_t(key_len_));
    put32(h + 28, table.count);
    put32(h + 32, size());
    put64(h + 40, table.size);
    put64(h + 48, uint64_t(table.mtime_ns));
    unsigned char rn[4];
    for (uint32_t r : tree_) {
        out.append(key(r), size_t(key_len_));
        put32(rn, r);
        out.append(reinterpret_cast<const char*>(rn), 4);
    }
    h = reinterpret_cast<unsigned char*>(out.data());
    // Covers the entries, not the header.
    put32(h + 36, crc32(h + kHeader, out.size() - kHeader));
    if (!write_whole(host_path, out, error)) return false;
    dirty_ = false;
    return true;
}

}  // namespace rt::dbf
