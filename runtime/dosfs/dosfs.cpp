#include "runtime/dosfs/dosfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "runtime/dosfs/dosnames.h"

namespace rt::dos {
namespace {

// ---- host path helpers -----------------------------------------------------------------

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t b = 0;
    for (;;) {
        size_t e = s.find(sep, b);
        out.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos) break;
        b = e + 1;
    }
    return out;
}

std::string host_join(const std::string& dir, const std::string& name) {
    std::string out;
    bool root = dir.empty() || dir == "/";
    out.reserve((root ? 0 : dir.size()) + 1 + name.size());
    if (!root) out += dir;
    out += '/';
    out += name;
    return out;
}

// The host's working directory as the user sees it: $PWD when it names the same directory
// (so a linked home stays linked), else the kernel's answer.
std::string host_cwd() {
    const char* pwd = std::getenv("PWD");
    struct stat a, b;
    if (pwd && pwd[0] == '/' && ::stat(pwd, &a) == 0 && ::stat(".", &b) == 0 &&
        a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return pwd;
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf)) return buf;
    return "/";
}

// Absolute and lexically clean ("." and ".." folded, no doubled or trailing "/"); links are
// left alone on purpose.
std::string host_normal(const std::string& p) {
    std::string full = (!p.empty() && p[0] == '/') ? p : host_join(host_cwd(), p);
    std::vector<std::string> parts;
    for (auto& c : split(full, '/')) {
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(c);
    }
    std::string out;
    for (auto& c : parts) out += "/" + c;
    return out.empty() ? "/" : out;
}

std::string real_or_empty(const std::string& p) {
    char buf[PATH_MAX];
    if (::realpath(p.c_str(), buf)) return buf;
    return {};
}

// Whether host path p lies under root (root "" is "/"); rest gets the part below it.
bool under(const std::string& root, const std::string& p, std::string& rest) {
    if (root.empty()) {
        rest = p == "/" ? std::string() : p.substr(1);
        return true;
    }
    if (p.compare(0, root.size(), root) != 0) return false;
    if (p.size() == root.size()) {
        rest.clear();
        return true;
    }
    if (p[root.size()] != '/') return false;
    rest = p.substr(root.size() + 1);
    return true;
}

// ---- the directory cache ----------------------------------------------------------------

struct Name {
    std::string dos, host;
    unsigned char type = DT_UNKNOWN;  // as the listing gave it
};

struct DirCache {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    timespec read_at{};
    std::vector<Name> names;        // in DOS name order
    std::vector<uint32_t> by_host;  // indexes into names, in host name order
};

bool ts_less(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}
bool ts_equal(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// One directory of the last path resolved, held open. Its fd lets the next resolve of the
// same directories check each one with an fstat instead of a walk of the whole host path,
// and lets entries be stat'ed relative to it.
struct Link {
    std::string host;  // host path
    std::string name;  // host name in the parent ("" for the drive root)
    int fd = -1;
    bool read = false;  // its position is past the start
    struct stat st {};  // taken during the current resolve
};

struct State {
    bool ready = false;
    std::vector<Drive> table;
    std::vector<std::string> real_roots;  // realpath of each root, for hosts paths via links
    int current = 2;
    std::string dirs[26];  // "\" or "\HOME\ANN"
    std::unordered_map<std::string, DirCache> cache;
    std::vector<Link> chain;  // chain[0] is a drive root, each next one a directory in it
};

State& S() {
    static State s;
    if (!s.ready) {
        s.ready = true;
        reset_drives();
    }
    return s;
}

const Drive* drive_of(int n) {
    for (auto& d : S().table)
        if (d.number == n) return &d;
    return nullptr;
}

std::string root_path(const Drive& d) { return d.host_root.empty() ? "/" : d.host_root; }

void drop_chain(size_t from) {
    auto& chain = S().chain;
    for (size_t i = from; i < chain.size(); ++i)
        if (chain[i].fd >= 0) ::close(chain[i].fd);
    if (from < chain.size()) chain.resize(from);
}

int open_dir(int at, const char* path) {
    return ::openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

struct RawEntries {
    std::vector<std::string> names;
    std::vector<unsigned char> types;  // parallel to names
};

// The entries of the directory open on fd, from its start, without "." and "..".
bool read_entries(int fd, bool rewind, RawEntries& out) {
    if (rewind && ::lseek(fd, 0, SEEK_SET) < 0) return false;
    out.names.reserve(32);
    out.types.reserve(32);
    alignas(8) char buf[32768];
    for (;;) {
        ssize_t n = ::getdents64(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        for (ssize_t off = 0; off < n;) {
            auto* d = reinterpret_cast<struct dirent64*>(buf + off);
            off += d->d_reclen;
            const char* nm = d->d_name;
            if (nm[0] == '.' && (nm[1] == 0 || (nm[1] == '.' && nm[2] == 0))) continue;
            out.names.emplace_back(nm);
            out.types.push_back(d->d_type);
        }
    }
}

// The listing of the directory whose fresh stat is st: the cached one while the directory is
// unchanged, else read again (through the link's fd, or opened by its path when there is no
// link). A read in the same second as the last change is not trusted, since a change right
// after it may leave the coarse mtime as it was.
const DirCache* listing(const std::string& host_dir, const struct stat& st, Link* link) {
    auto& cache = S().cache;
    auto it = cache.find(host_dir);
    if (it != cache.end()) {
        DirCache& c = it->second;
        timespec trust = c.mtime;
        trust.tv_sec += 1;
        if (c.dev == st.st_dev && c.ino == st.st_ino && ts_equal(c.mtime, st.st_mtim) &&
            !ts_less(c.read_at, trust))
            return &c;
    }
    DirCache c;
    c.dev = st.st_dev;
    c.ino = st.st_ino;
    c.mtime = st.st_mtim;
    clock_gettime(CLOCK_REALTIME, &c.read_at);
    RawEntries raw;
    bool ok;
    if (link) {
        if (link->fd < 0) {
            // Only stat'ed so far: opened now and kept. Should the path lead elsewhere by
            // now, the listing is stamped with what was read.
            int fd = open_dir(AT_FDCWD, link->host.c_str());
            struct stat fs;
            if (fd < 0) return nullptr;
            if (::fstat(fd, &fs) != 0) {
                ::close(fd);
                return nullptr;
            }
            link->fd = fd;
            link->read = false;
            if (fs.st_dev != c.dev || fs.st_ino != c.ino || !ts_equal(fs.st_mtim, c.mtime)) {
                c.dev = fs.st_dev;
                c.ino = fs.st_ino;
                c.mtime = fs.st_mtim;
                link->st = fs;
            }
        }
        ok = read_entries(link->fd, link->read, raw);
        link->read = true;
    } else {
        int own = open_dir(AT_FDCWD, host_dir.c_str());
        if (own < 0) return nullptr;
        ok = read_entries(own, false, raw);
        ::close(own);
    }
    if (!ok) return nullptr;
    const size_t n = raw.names.size();
    // Host name order, then the DOS forms (which depend on it), then DOS name order.
    std::vector<uint32_t> host_order(n);
    for (uint32_t i = 0; i < n; ++i) host_order[i] = i;
    std::sort(host_order.begin(), host_order.end(),
              [&](uint32_t a, uint32_t b) { return raw.names[a] < raw.names[b]; });
    std::vector<std::string> hosts(n);
    for (uint32_t k = 0; k < n; ++k) hosts[k] = std::move(raw.names[host_order[k]]);
    std::vector<std::string> doses = assign_dos_names(hosts);
    std::vector<uint32_t> dos_order(n);
    for (uint32_t i = 0; i < n; ++i) dos_order[i] = i;
    if (!std::is_sorted(doses.begin(), doses.end()))
        std::sort(dos_order.begin(), dos_order.end(),
                  [&](uint32_t a, uint32_t b) { return doses[a] < doses[b]; });
    c.names.reserve(n);
    c.by_host.resize(n);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t i = dos_order[k];  // position in host order
        c.by_host[i] = k;
        c.names.push_back({std::move(doses[i]), std::move(hosts[i]), raw.types[host_order[i]]});
    }
    if (it != cache.end()) {
        it->second = std::move(c);
        return &it->second;
    }
    if (cache.size() > 50000) cache.clear();  // a bound for walks over huge trees
    return &cache.emplace(host_dir, std::move(c)).first->second;
}

// A host directory's listing, found by its path alone.
const DirCache* dir_cache(const std::string& host_dir) {
    struct stat st;
    if (::stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    return listing(host_dir, st, nullptr);
}

void forget_dir(const std::string& host_dir) { S().cache.erase(host_dir); }

const Name* by_host(const DirCache& c, const std::string& host) {
    auto it = std::lower_bound(c.by_host.begin(), c.by_host.end(), host,
                               [&](uint32_t i, const std::string& h) { return c.names[i].host < h; });
    if (it != c.by_host.end() && c.names[*it].host == host) return &c.names[*it];
    return nullptr;
}

// A name as a program gives it, found in a directory: by DOS form in any case, else by the
// exact host name (a user may type the long name).
const Name* lookup(const DirCache& c, const std::string& name) {
    std::string u = upper(name);
    auto it = std::lower_bound(c.names.begin(), c.names.end(), u,
                               [](const Name& n, const std::string& d) { return n.dos < d; });
    if (it != c.names.end() && it->dos == u) return &*it;
    return by_host(c, name);
}

// ---- DOS path parsing -------------------------------------------------------------------

struct DosPath {
    int drive = 0;
    std::vector<std::string> parts;  // from the root; parts from the caller keep their case
};

bool is_sep(char c) { return c == '\\' || c == '/'; }

int drive_letter(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    return -1;
}

// Splits off "X:"; gives the drive and the rest.
int split_drive(const std::string& path, std::string& rest) {
    if (path.size() >= 2 && path[1] == ':' && drive_letter(path[0]) >= 0) {
        rest = path.substr(2);
        return drive_letter(path[0]);
    }
    rest = path;
    return current_drive();
}

DosPath parse(const std::string& path) {
    DosPath p;
    std::string rest;
    p.drive = split_drive(path, rest);
    if (rest.empty() || !is_sep(rest[0])) {
        const std::string cd = current_dir(p.drive);
        for (size_t b = 0; b < cd.size();) {
            size_t e = cd.find('\\', b);
            if (e == std::string::npos) e = cd.size();
            if (e > b) p.parts.emplace_back(cd, b, e - b);
            b = e + 1;
        }
    }
    std::string cur;
    auto flush = [&] {
        if (cur.empty() || cur == ".") {
        } else if (cur == "..") {
            if (!p.parts.empty()) p.parts.pop_back();
        } else {
            p.parts.push_back(std::move(cur));
        }
        cur.clear();
    };
    for (char c : rest) {
        if (is_sep(c)) flush();
        else cur += c;
    }
    flush();
    return p;
}

struct Resolved {
    std::string host;                 // host path of the directory reached
    std::vector<std::string> doses;   // DOS form of each part
    const DirCache* cache = nullptr;  // its listing, when asked for
    int fd = -1;                      // open on it, held by the chain
    struct stat st {};                // of it, taken now
    struct stat parent_st {};         // of its parent (when it has one), taken now
};  // the pointer and the fd are good until the next resolve

// Walks parts [0, n) that must all exist as directories, checking each directory on the way
// once: the root by its path, each one below by its name in the parent's held fd (else by its
// path). That finds what a stat of the whole host path would (renames, replacements and
// mounts too) without walking the path again. A directory is held open once its listing is
// read or its fd is needed (need_fd: entries are to be stat'ed in the one reached), and kept
// while its name still leads to it.
std::optional<Resolved> resolve_dirs(const DosPath& p, size_t n, bool want_listing = true,
                                     bool need_fd = false) {
    const Drive* d = drive_of(p.drive);
    if (!d) return std::nullopt;
    auto& chain = S().chain;
    std::string root = root_path(*d);
    struct stat st;
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    if (chain.empty() || chain[0].host != root || chain[0].st.st_dev != st.st_dev ||
        chain[0].st.st_ino != st.st_ino) {
        drop_chain(0);
        chain.push_back({root, "", -1, false, st});
    } else {
        chain[0].st = st;
    }
    Resolved r;
    r.doses.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const DirCache* c = listing(chain[i].host, chain[i].st, &chain[i]);
        if (!c) return std::nullopt;
        const Name* nm = lookup(*c, p.parts[i]);
        if (!nm) return std::nullopt;
        r.doses.push_back(nm->dos);
        const int at = chain[i].fd;
        std::string child = host_join(chain[i].host, nm->host);
        auto stat_child = [&] {
            int rc = at >= 0 ? ::fstatat(at, nm->host.c_str(), &st, 0) : ::stat(child.c_str(), &st);
            return rc == 0 && S_ISDIR(st.st_mode);
        };
        if (i + 1 < chain.size() && chain[i + 1].name == nm->host) {
            Link& k = chain[i + 1];
            if (!stat_child()) return std::nullopt;
            if (st.st_dev == k.st.st_dev && st.st_ino == k.st.st_ino) {
                k.st = st;
                continue;
            }
            drop_chain(i + 1);
            chain.push_back({std::move(child), nm->host, -1, false, st});
            continue;
        }
        drop_chain(i + 1);
        if (i + 1 == n && need_fd && at >= 0) {
            // Its entries are to be stat'ed: open it at once instead of a stat first.
            int fd = open_dir(at, nm->host.c_str());
            if (fd < 0) return std::nullopt;
            if (::fstat(fd, &st) != 0) {
                ::close(fd);
                return std::nullopt;
            }
            chain.push_back({std::move(child), nm->host, fd, false, st});
            continue;
        }
        if (!stat_child()) return std::nullopt;
        chain.push_back({std::move(child), nm->host, -1, false, st});
    }
    Link& last = chain[n];
    if (want_listing) {
        r.cache = listing(last.host, last.st, &last);
        if (!r.cache) return std::nullopt;
    }
    if (need_fd && last.fd < 0) {
        int fd = open_dir(AT_FDCWD, last.host.c_str());
        if (fd < 0) return std::nullopt;
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return std::nullopt;
        }
        last.fd = fd;
        last.read = false;
        last.st = st;
    }
    r.host = last.host;
    r.fd = last.fd;
    r.st = last.st;
    if (n > 0) r.parent_st = chain[n - 1].st;
    return r;
}

std::string dos_text(int drive, const std::vector<std::string>& doses) {
    std::string s(1, static_cast<char>('A' + drive));
    s += ":\\";
    for (size_t i = 0; i < doses.size(); ++i) {
        if (i) s += '\\';
        s += doses[i];
    }
    return s;
}

// ---- entries ----------------------------------------------------------------------------

// The stat of an entry in the directory open on dirfd; for a link that leads nowhere, the
// link's own. False when neither can be had.
bool stat_at(int dirfd, const char* name, struct stat& st, bool& followed) {
    followed = ::fstatat(dirfd, name, &st, 0) == 0;
    return followed || ::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Files of one directory mostly share a few mtimes; localtime_r is not cheap.
void set_date(FindEntry& e, time_t t) {
    static time_t last_t = -1;
    static struct tm last_tm;
    if (t != last_t) {
        if (!localtime_r(&t, &last_tm)) return;
        last_t = t;
    }
    e.date = {last_tm.tm_year + 1900, last_tm.tm_mon + 1, last_tm.tm_mday};
    e.time = {last_tm.tm_hour, last_tm.tm_min, last_tm.tm_sec};
}

// st: the entry's stat; followed: it is of what a link leads to, or of no link (false: of a
// link leading nowhere, or st is null when there was no stat at all).
FindEntry make_entry(const std::string& dos, const std::string& host_name, std::string host_path,
                     const struct stat* st, bool followed) {
    FindEntry e;
    e.name = dos;
    e.host_path = std::move(host_path);
    struct stat none;
    if (!st) {
        std::memset(&none, 0, sizeof none);
        st = &none;
        followed = false;
    }
    if (followed && S_ISDIR(st->st_mode)) e.attr |= A_DIRECTORY;
    else if (followed && S_ISREG(st->st_mode)) e.attr |= A_ARCHIVE;
    else e.attr |= A_SYSTEM;  // devices, pipes, sockets, dangling links
    if (!(st->st_mode & S_IWUSR)) e.attr |= A_READONLY;
    if (!host_name.empty() && host_name[0] == '.') e.attr |= A_HIDDEN;
    e.size = (e.attr & A_DIRECTORY) ? 0 : static_cast<uint64_t>(st->st_size);
    set_date(e, st->st_mtim.tv_sec);
    return e;
}

// The entry for one name in the directory open on dirfd.
FindEntry entry_in(int dirfd, const std::string& host_dir, const Name& n) {
    struct stat st;
    bool followed;
    bool ok = stat_at(dirfd, n.host.c_str(), st, followed);
    return make_entry(n.dos, n.host, host_join(host_dir, n.host), ok ? &st : nullptr, followed);
}

bool mask_allows(uint8_t attr, uint8_t mask) {
    return ((attr & (A_HIDDEN | A_SYSTEM | A_DIRECTORY)) & ~mask) == 0;
}

// Split a name or pattern into the 8 + 3 fields, blank padded; "." and ".." have only a name.
void fields(const std::string& s, char out[11], bool pattern) {
    std::memset(out, ' ', 11);
    size_t dot = (s == "." || s == "..") ? std::string::npos : s.find('.');
    auto fill = [&](size_t from, size_t to, char* f, size_t width) {
        for (size_t i = 0; from + i < to && i < width; ++i) {
            char c = s[from + i];
            if (pattern && c == '*') {
                for (size_t j = i; j < width; ++j) f[j] = '?';
                return;
            }
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            f[i] = c;
        }
    };
    fill(0, dot == std::string::npos ? s.size() : dot, out, 8);
    if (dot != std::string::npos) fill(dot + 1, s.size(), out + 8, 3);
}

// A pattern split once, for matching every name of a listing.
struct Pattern {
    char f[11];
    bool empty, any;
    explicit Pattern(const std::string& pattern) : empty(pattern.empty()) {
        fields(pattern == "*" ? std::string("*.*") : pattern, f, true);
        any = std::all_of(f, f + 11, [](char c) { return c == '?'; });
    }
    bool match(const std::string& name) const {
        if (empty || name.empty()) return false;
        if (any) return true;
        char nf[11];
        fields(name, nf, false);
        for (int i = 0; i < 11; ++i)
            if (f[i] != '?' && f[i] != nf[i]) return false;
        return true;
    }
};

bool is_system_type(unsigned char t) {
    return t == DT_CHR || t == DT_BLK || t == DT_FIFO || t == DT_SOCK;
}

// The listing of a resolved directory: "." and ".." (has_parent), then its names in DOS order.
// Names the mask would refuse whatever their stat says are not stat'ed.
// lazy_fd: when given, regular files are listed without a stat, and *lazy_fd gets a
// descriptor of the directory (the caller's to close) for reading their details later.
std::vector<FindEntry> find_in(const Resolved& r, bool has_parent, const std::string& pat,
                               uint8_t attr_mask, int* lazy_fd = nullptr) {
    const bool lazy = lazy_fd != nullptr;
    std::vector<FindEntry> out;
    out.reserve(r.cache->names.size() + 2);
    Pattern m(pat);
    if (has_parent && (attr_mask & A_DIRECTORY)) {
        if (m.match(".")) out.push_back(make_entry(".", "", r.host, &r.st, true));
        if (m.match("..")) {
            size_t slash = r.host.rfind('/');
            std::string parent = slash == 0 ? "/" : r.host.substr(0, slash);
            out.push_back(make_entry("..", "", parent, &r.parent_st, true));
        }
    }
    for (auto& n : r.cache->names) {
        if (!m.match(n.dos)) continue;
        if (n.host[0] == '.' && !(attr_mask & A_HIDDEN)) continue;
        if (n.type == DT_DIR && !(attr_mask & A_DIRECTORY)) continue;
        if (is_system_type(n.type) && !(attr_mask & A_SYSTEM)) continue;
        if (lazy && n.type == DT_REG) {
            // Ordinary files show whatever the mask; the rest waits for details().
            FindEntry e;
            e.name = n.dos;
            e.host_path = host_join(r.host, n.host);
            e.attr = A_ARCHIVE | (n.host[0] == '.' ? A_HIDDEN : 0);
            e.detailed = false;
            if (mask_allows(e.attr, attr_mask)) {
                if (*lazy_fd < 0 && r.fd >= 0) *lazy_fd = ::fcntl(r.fd, F_DUPFD_CLOEXEC, 0);
                out.push_back(std::move(e));
            }
            continue;
        }
        FindEntry e = entry_in(r.fd, r.host, n);
        if (mask_allows(e.attr, attr_mask)) out.push_back(std::move(e));
    }
    return out;
}

}  // namespace

// ---- drives -----------------------------------------------------------------------------

const std::vector<Drive>& drives() { return S().table; }

void reset_drives() {
    State& s = S();
    s.table.clear();
    s.real_roots.clear();
    s.cache.clear();
    drop_chain(0);
    for (auto& d : s.dirs) d = "\\";
    const char* env = std::getenv("KORVANEX_DRIVES");
    std::string drive_table = env ? env : "";
    for (auto item : split(drive_table, ';')) {
        item.erase(0, item.find_first_not_of(" \t"));
        size_t eq = item.find('=');
        if (eq != 1 || item.size() < 3) continue;
        int n = drive_letter(item[0]);
        if (n < 0 || drive_of(n)) continue;
        std::string root = host_normal(item.substr(2));
        s.table.push_back({n, root == "/" ? std::string() : root});
    }
    if (s.table.empty()) s.table.push_back({2, ""});
    std::sort(s.table.begin(), s.table.end(),
              [](const Drive& a, const Drive& b) { return a.number < b.number; });
    for (auto& d : s.table) s.real_roots.push_back(real_or_empty(root_path(d)));

    s.current = s.table.front().number;
    std::string cwd = host_cwd();
    if (auto dos = to_dos(cwd)) {
        s.current = drive_letter((*dos)[0]);
        s.dirs[s.current] = dos->substr(2);
    }
}

bool drive_exists(int drive) { return drive_of(drive) != nullptr; }

int current_drive() { return S().current; }

bool select_drive(int drive) {
    if (!drive_exists(drive)) return false;
    S().current = drive;
    return true;
}

std::string current_dir(int drive) {
    if (drive < 0) drive = current_drive();
    if (drive >= 26) return "\\";
    return S().dirs[drive];
}

std::string current_path() {
    return std::string(1, static_cast<char>('A' + current_drive())) + ":" + current_dir();
}

bool change_dir(const std::string& path) {
    std::string rest;
    int drive = split_drive(path, rest);
    if (!drive_exists(drive)) return false;
    if (rest.empty()) return true;  // "X:" alone names the directory it already has
    DosPath p = parse(path);
    auto r = resolve_dirs(p, p.parts.size(), false);
    if (!r) return false;
    S().dirs[drive] = dos_text(drive, r->doses).substr(2);
    return true;
}

// ---- paths ------------------------------------------------------------------------------

std::string absolute(const std::string& path) {
    DosPath p = parse(path);
    std::vector<std::string> up;
    for (auto& c : p.parts) up.push_back(upper(c));
    return dos_text(p.drive, up);
}

std::optional<std::string> to_host(const std::string& path) {
    DosPath p = parse(path);
    if (p.parts.empty()) {
        auto r = resolve_dirs(p, 0, false);
        if (!r) return std::nullopt;
        return r->host;
    }
    auto r = resolve_dirs(p, p.parts.size() - 1);
    if (!r) return std::nullopt;
    const std::string& last = p.parts.back();
    const Name* nm = lookup(*r->cache, last);
    return host_join(r->host, nm ? nm->host : last);
}

std::optional<std::string> to_dos(const std::string& host_path) {
    State& s = S();
    std::string p = host_normal(host_path);
    const Drive* best = nullptr;
    std::string rest, best_rest;
    for (auto& d : s.table) {
        if (under(d.host_root, p, rest) && (!best || d.host_root.size() > best->host_root.size())) {
            best = &d;
            best_rest = rest;
        }
    }
    if (!best) {
        // Maybe it reaches a drive through a link: compare the real paths.
        std::string real = real_or_empty(p);
        std::string tail;
        if (real.empty()) {
            size_t slash = p.rfind('/');
            real = real_or_empty(slash == 0 ? "/" : p.substr(0, slash));
            tail = p.substr(slash + 1);
            if (real.empty()) return std::nullopt;
        }
        size_t best_len = 0;
        for (size_t i = 0; i < s.table.size(); ++i) {
            const std::string& rr = s.real_roots[i];
            if (rr.empty()) continue;
            std::string root = rr == "/" ? std::string() : rr;
            if (under(root, real, rest) && (!best || root.size() >= best_len)) {
                best = &s.table[i];
                best_len = root.size();
                best_rest = rest;
            }
        }
        if (!best) return std::nullopt;
        if (!tail.empty()) best_rest += (best_rest.empty() ? "" : "/") + tail;
    }
    std::vector<std::string> doses;
    std::string dir = root_path(*best);
    if (!best_rest.empty()) {
        for (auto& c : split(best_rest, '/')) {
            doses.push_back(dos_name(dir, c));
            dir = host_join(dir, c);
        }
    }
    return dos_text(best->number, doses);
}

std::string dos_name(const std::string& host_dir, const std::string& host_name) {
    if (const DirCache* c = dir_cache(host_normal(host_dir))) {
        if (const Name* n = by_host(*c, host_name)) return n->dos;
    }
    return valid_dos_name(host_name) ? upper(host_name) : alias_for(host_name, 1);
}

// ---- wildcards --------------------------------------------------------------------------

bool has_wildcards(const std::string& s) {
    for (char c : s)
        if (c == '*' || c == '?') return true;
    return false;
}

bool wildcard_match(const std::string& pattern, const std::string& name) {
    return Pattern(pattern).match(name);
}

// ---- find -------------------------------------------------------------------------------

namespace {

std::vector<FindEntry> find_listing(const std::string& pattern, uint8_t attr_mask,
                                    int* lazy_fd = nullptr) {
    std::vector<FindEntry> out;
    if (pattern.empty()) return out;
    // The pattern is the part after the last separator (or after "X:").
    size_t cut = pattern.find_last_of("\\/");
    std::string dir_part, pat;
    if (cut != std::string::npos) {
        dir_part = pattern.substr(0, cut + 1);
        pat = pattern.substr(cut + 1);
    } else if (pattern.size() >= 2 && pattern[1] == ':') {
        dir_part = pattern.substr(0, 2);
        pat = pattern.substr(2);
    } else {
        pat = pattern;
    }
    if (pat.empty()) pat = "*.*";
    DosPath p = parse(dir_part);
    auto r = resolve_dirs(p, p.parts.size(), true, true);
    if (!r) return out;
    return find_in(*r, !p.parts.empty(), pat, attr_mask, lazy_fd);
}

}  // namespace

std::vector<FindEntry> find_all(const std::string& pattern, uint8_t attr_mask) {
    return find_listing(pattern, attr_mask);
}

Finder::Finder(Finder&& o) noexcept
    : entries_(std::move(o.entries_)), pos_(o.pos_), lazy_(o.lazy_), dir_fd_(o.dir_fd_) {
    o.dir_fd_ = -1;
}

Finder& Finder::operator=(Finder&& o) noexcept {
    if (this != &o) {
        if (dir_fd_ >= 0) ::close(dir_fd_);
        entries_ = std::move(o.entries_);
        pos_ = o.pos_;
        lazy_ = o.lazy_;
        dir_fd_ = o.dir_fd_;
        o.dir_fd_ = -1;
    }
    return *this;
}

Finder::~Finder() {
    if (dir_fd_ >= 0) ::close(dir_fd_);
}

bool Finder::details() {
    FindEntry& e = entries_[pos_];
    if (e.detailed) return true;
    size_t slash = e.host_path.rfind('/');
    std::string host_name = slash == std::string::npos ? e.host_path : e.host_path.substr(slash + 1);
    struct stat st;
    bool followed = false;
    bool ok = dir_fd_ >= 0 ? stat_at(dir_fd_, host_name.c_str(), st, followed)
                           : ((followed = ::stat(e.host_path.c_str(), &st) == 0) ||
                              ::lstat(e.host_path.c_str(), &st) == 0);
    if (!ok) return false;
    e = make_entry(e.name, host_name, std::move(e.host_path), &st, followed);
    return true;
}

bool Finder::take(std::vector<FindEntry> entries, int dir_fd) {
    if (dir_fd_ >= 0) ::close(dir_fd_);
    dir_fd_ = dir_fd;
    entries_ = std::move(entries);
    pos_ = 0;
    if (entries_.empty()) {
        // Keeps entry() safe for a caller that looks anyway.
        entries_.emplace_back();
        return false;
    }
    return true;
}

bool Finder::first(const std::string& pattern, uint8_t attr_mask) {
    int fd = -1;
    std::vector<FindEntry> found = find_listing(pattern, attr_mask, lazy_ ? &fd : nullptr);
    return take(std::move(found), fd);
}

bool Finder::cd_and_first(const std::string& dir, const std::string& pattern, uint8_t attr_mask,
                          bool* found) {
    std::string rest;
    int drive = split_drive(dir, rest);
    if (rest.empty() || pattern.find_first_of("\\/:") != std::string::npos) {
        // Nothing to share: "X:" alone changes nothing, a pattern with a path is elsewhere.
        if (!change_dir(dir)) return false;
        bool f = first(rest.empty() ? dir + pattern : pattern, attr_mask);
        if (found) *found = f;
        return true;
    }
    if (!drive_exists(drive)) return false;
    DosPath p = parse(dir);
    auto r = resolve_dirs(p, p.parts.size(), true, true);
    if (!r) return false;
    S().dirs[drive] = dos_text(drive, r->doses).substr(2);
    int fd = -1;
    std::vector<FindEntry> listed = find_in(*r, !p.parts.empty(), pattern.empty() ? "*.*" : pattern,
                                            attr_mask, lazy_ ? &fd : nullptr);
    bool f = take(std::move(listed), fd);
    if (found) *found = f;
    return true;
}

bool Finder::next() {
    if (pos_ + 1 >= entries_.size()) return false;
    ++pos_;
    return true;
}

// ---- single entries ---------------------------------------------------------------------

std::optional<FindEntry> stat(const std::string& path) {
    DosPath p = parse(path);
    if (p.parts.empty()) {
        auto r = resolve_dirs(p, 0, false);
        if (!r) return std::nullopt;
        return make_entry("", "", r->host, &r->st, true);
    }
    auto r = resolve_dirs(p, p.parts.size() - 1, true, true);
    if (!r) return std::nullopt;
    const Name* nm = lookup(*r->cache, p.parts.back());
    if (!nm) return std::nullopt;
    return entry_in(r->fd, r->host, *nm);
}

bool file_exists(const std::string& path) {
    if (path.empty() || has_wildcards(path)) return false;
    auto e = stat(path);
    return e && !(e->attr & (A_HIDDEN | A_SYSTEM | A_DIRECTORY));
}

bool dir_exists(const std::string& path) {
    if (path.empty() || has_wildcards(path)) return false;
    auto e = stat(path);
    return e && (e->attr & A_DIRECTORY);
}

namespace {
std::string parent_of(const std::string& host) {
    size_t slash = host.rfind('/');
    return slash == 0 ? "/" : host.substr(0, slash);
}
}  // namespace

bool erase(const std::string& path) {
    if (has_wildcards(path)) return false;
    auto e = stat(path);
    // As on DOS, a read-only file stays ("Access denied").
    if (!e || e->name.empty() || (e->attr & (A_DIRECTORY | A_READONLY))) return false;
    bool ok = ::unlink(e->host_path.c_str()) == 0;
    forget_dir(parent_of(e->host_path));
    return ok;
}

bool make_dir(const std::string& path) {
    if (has_wildcards(path) || stat(path)) return false;
    auto h = to_host(path);
    if (!h) return false;
    bool ok = ::mkdir(h->c_str(), 0777) == 0;
    forget_dir(parent_of(*h));
    return ok;
}

bool remove_dir(const std::string& path) {
    auto e = stat(path);
    if (!e || e->name.empty() || !(e->attr & A_DIRECTORY)) return false;
    // The current directory of any drive stays, as on DOS.
    for (auto& d : S().table) {
        auto cur = to_host(std::string(1, static_cast<char>('A' + d.number)) + ":" +
                           current_dir(d.number));
        if (cur && (*cur == e->host_path || cur->rfind(e->host_path + "/", 0) == 0))
            return false;
    }
    bool ok = ::rmdir(e->host_path.c_str()) == 0;
    forget_dir(parent_of(e->host_path));
    return ok;
}

bool rename(const std::string& from, const std::string& to) {
    if (has_wildcards(from) || has_wildcards(to)) return false;
    auto src = stat(from);
    if (!src || src->name.empty()) return false;
    std::string rest;
    int d_from = split_drive(from, rest), d_to = split_drive(to, rest);
    if (d_from != d_to) return false;  // "Not same device"
    if (stat(to)) return false;        // DOS never renames over an existing name
    auto dst = to_host(to);
    if (!dst) return false;
    struct stat st;
    if (::lstat(dst->c_str(), &st) == 0) return false;
    bool ok = ::rename(src->host_path.c_str(), dst->c_str()) == 0;
    forget_dir(parent_of(src->host_path));
    forget_dir(parent_of(*dst));
    return ok;
}

uint64_t free_space(int drive) {
    if (drive < 0) drive = current_drive();
    const Drive* d = drive_of(drive);
    if (!d) return 0;
    struct statvfs v;
    if (::statvfs(root_path(*d).c_str(), &v) != 0) return 0;
    return static_cast<uint64_t>(v.f_bavail) * v.f_frsize;
}

uint64_t free_memory() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t kb = 0;
    std::string unit;
    while (in >> key >> kb) {
        std::getline(in, unit);
        if (key == "MemAvailable:") return kb * 1024;
    }
    struct sysinfo si;
    if (::sysinfo(&si) == 0) return static_cast<uint64_t>(si.freeram) * si.mem_unit;
    return 0;
}

// ---- program file and PATH --------------------------------------------------------------

std::string program_path(const char* argv0) {
    std::string a = argv0 ? argv0 : "";
    std::string host;
    if (!a.empty() && a.find('/') == std::string::npos) {
        const char* path = std::getenv("PATH");
        for (auto& dir : split(path ? path : "", ':')) {
            std::string cand = host_join(dir.empty() ? "." : dir, a);
            struct stat st;
            if (::stat(cand.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(cand.c_str(), X_OK) == 0) {
                host = cand;
                break;
            }
        }
    } else {
        host = a;
    }
    if (!host.empty()) {
        if (auto d = to_dos(host)) return *d;
    }
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        if (auto d = to_dos(buf)) return *d;
    }
    std::string base = !host.empty() ? host : (n > 0 ? std::string(buf) : a);
    base = base.substr(base.rfind('/') + 1);
    if (base.empty()) base = "PROGRAM";
    std::string name = valid_dos_name(base) ? upper(base) : alias_for(base, 1);
    return dos_text(drives().front().number, {name});
}

std::string dos_path_env() {
    const char* path = std::getenv("PATH");
    std::string out;
    for (auto& dir : split(path ? path : "", ':')) {
        if (dir.empty()) continue;
        auto d = to_dos(dir);
        if (!d) continue;
        if (!out.empty()) out += ';';
        out += *d;
    }
    return out;
}

// ---- state passed to and from the command interpreter -----------------------------------

std::string save_state() {
    std::string s(1, static_cast<char>('A' + current_drive()));
    for (auto& d : drives()) {
        s += ';';
        s += static_cast<char>('A' + d.number);
        s += '=';
        s += current_dir(d.number);
    }
    return s;
}

bool load_state(const std::string& text) {
    std::vector<std::string> items = split(text, ';');
    if (items.empty() || items[0].size() != 1) return false;
    int cur = drive_letter(items[0][0]);
    if (!drive_exists(cur)) return false;
    std::vector<std::pair<int, std::string>> dirs;
    for (size_t i = 1; i < items.size(); ++i) {
        const std::string& it = items[i];
        if (it.empty()) continue;
        if (it.size() < 3 || it[1] != '=' || it[2] != '\\') return false;
        int n = drive_letter(it[0]);
        if (n < 0) return false;
        for (unsigned char c : it)
            if (c < 0x20) return false;
        dirs.emplace_back(n, it.substr(2));
    }
    // Syntax is sound: take each directory that is still there.
    for (auto& [n, dir] : dirs) {
        if (!drive_exists(n)) continue;
        std::string p = std::string(1, static_cast<char>('A' + n)) + ":" + dir;
        DosPath dp = parse(p);
        if (auto r = resolve_dirs(dp, dp.parts.size(), false))
            S().dirs[n] = dos_text(n, r->doses).substr(2);
    }
    S().current = cur;
    return true;
}

void load_state_from_env() {
    if (const char* s = std::getenv(kStateEnv)) load_state(s);
}

}  // namespace rt::dos
