#include "runtime/textfile/textfile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/dosfs/dosfs.h"

namespace rt {
namespace {

constexpr int kCtrlZ = 0x1A;

// One line from a byte source with get() (a byte, or -1 at the end) and unget().
// line_start tells whether the last byte ended a line; ended is set at the end of the text.
template <class Src>
bool cut_line(Src& src, const TextReadOptions& opt, bool& line_start, bool& ended,
              std::string& line) {
    line.clear();
    for (;;) {
        int c = src.get();
        if (c < 0) {
            ended = true;
            return !line.empty();
        }
        if (c == '\n') {
            if (!opt.bare_lf_ends_line) continue;
            line_start = true;
            return true;
        }
        if (c == kCtrlZ && (opt.ctrl_z == CtrlZ::Anywhere ||
                            (opt.ctrl_z == CtrlZ::AfterLineEnd && line_start))) {
            ended = true;
            return !line.empty();
        }
        if (c == '\r') {
            if (opt.bare_lf_ends_line) {
                int n = src.get();  // CR LF is one line end
                if (n >= 0 && n != '\n') src.unget(n);
            }
            line_start = true;
            return true;
        }
        if (opt.max_line && line.size() >= opt.max_line) {
            // The rest of a long line is read as the next line.
            src.unget(c);
            return true;
        }
        line += static_cast<char>(c);
        line_start = false;
    }
}

struct StringSrc {
    const std::string& s;
    size_t i = 0;
    int get() { return i < s.size() ? static_cast<unsigned char>(s[i++]) : -1; }
    void unget(int) { --i; }
};

struct FileSrc {
    FILE* f;
    bool error = false;
    int get() {
        int c = getc(f);
        if (c == EOF && ferror(f)) error = true;
        return c == EOF ? -1 : c;
    }
    void unget(int c) { ungetc(c, f); }
};

// The host file behind a DOS path, for reading: must exist and be no directory.
FILE* open_for_reading(const std::string& dos_path) {
    auto host = dos::to_host(dos_path);
    if (!host) return nullptr;
    FILE* f = fopen(host->c_str(), "rb");
    if (!f) return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        fclose(f);
        return nullptr;
    }
    return f;
}

// The host path to write for a DOS path; empty when the file is read-only or a directory
// (as on DOS: "Access denied"). A link is written through, not replaced.
std::string writable_host(const std::string& dos_path, struct stat* existing, bool& exists) {
    exists = false;
    auto host = dos::to_host(dos_path);
    if (!host) return {};
    std::string target = *host;
    struct stat st;
    if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char buf[PATH_MAX];
        if (realpath(target.c_str(), buf)) target = buf;
    }
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return {};
        exists = true;
        if (existing) *existing = st;
    }
    return target;
}

bool write_all(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::vector<std::string> split_text_lines(const std::string& bytes, TextReadOptions opt) {
    std::vector<std::string> lines;
    StringSrc src{bytes};
    bool line_start = true, ended = false;
    std::string line;
    while (!ended && cut_line(src, opt, line_start, ended, line)) lines.push_back(line);
    return lines;
}

std::optional<std::vector<std::string>> read_text_lines(const std::string& dos_path,
                                                        TextReadOptions opt) {
    FILE* f = open_for_reading(dos_path);
    if (!f) return std::nullopt;
    std::vector<std::string> lines;
    FileSrc src{f};
    bool line_start = true, ended = false;
    std::string line;
    while (!ended && cut_line(src, opt, line_start, ended, line)) lines.push_back(line);
    fclose(f);
    if (src.error) return std::nullopt;
    return lines;
}

bool TextReader::open(const std::string& dos_path, TextReadOptions opt) {
    close();
    FILE* f = open_for_reading(dos_path);
    if (!f) return false;
    setvbuf(f, nullptr, _IOFBF, 1 << 16);
    f_ = f;
    opt_ = opt;
    ended_ = false;
    line_start_ = true;
    return true;
}

bool TextReader::next(std::string& line) {
    if (!f_ || ended_) {
        line.clear();
        return false;
    }
    FileSrc src{static_cast<FILE*>(f_)};
    bool got = cut_line(src, opt_, line_start_, ended_, line);
    if (src.error) {
        ended_ = true;
        return false;
    }
    return got;
}

void TextReader::close() {
    if (f_) fclose(static_cast<FILE*>(f_));
    f_ = nullptr;
    ended_ = true;
}

bool write_text_lines(const std::string& dos_path, const std::vector<std::string>& lines) {
    struct stat old;
    bool exists = false;
    std::string target = writable_host(dos_path, &old, exists);
    if (target.empty()) return false;
    size_t slash = target.rfind('/');
    std::string dir = slash == 0 ? "/" : target.substr(0, slash);
    std::string base = target.substr(slash + 1);

    // The new text goes to a hidden name beside the old file, then takes its place.
    std::string tmp;
    int fd = -1;
    for (int i = 0; i < 100 && fd < 0; ++i) {
        tmp = dir + "/." + base + "." + std::to_string(getpid()) + "." + std::to_string(i);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = true;
    std::string buf;
    for (const auto& l : lines) {
        buf += l;
        buf += "\r\n";
        if (buf.size() >= (1 << 16)) {
            ok = ok && write_all(fd, buf);
            buf.clear();
        }
    }
    ok = ok && write_all(fd, buf);
    if (ok && exists) ok = fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

bool TextWriter::open(const std::string& dos_path, bool append) {
    close();
    ok_ = false;  // until the file is open
    bool exists = false;
    std::string target = writable_host(dos_path, nullptr, exists);
    if (target.empty()) return false;
    if (append && exists) {
        // A Ctrl-Z at the end would hide what we add, and a last line without its end
        // would swallow the first new one.
        int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return false;
        off_t size = lseek(fd, 0, SEEK_END);
        char c = 0;
        while (size > 0 && pread(fd, &c, 1, size - 1) == 1 && c == kCtrlZ) --size;
        bool fixed = size < 0 || ftruncate(fd, size) == 0;
        if (fixed && size > 0 && pread(fd, &c, 1, size - 1) == 1 && c != '\r' && c != '\n')
            fixed = pwrite(fd, "\r\n", 2, size) == 2;
        ::close(fd);
        if (!fixed) return false;
    }
    FILE* f = fopen(target.c_str(), append ? "ab" : "wb");
    if (!f) return false;
    f_ = f;
    ok_ = true;
    return true;
}

bool TextWriter::write_line(const std::string& line) {
    if (!f_) {
        ok_ = false;
        return false;
    }
    FILE* f = static_cast<FILE*>(f_);
    bool ok = fwrite(line.data(), 1, line.size(), f) == line.size() && fwrite("\r\n", 1, 2, f) == 2;
    if (!ok) ok_ = false;
    return ok;
}

bool TextWriter::close() {
    if (f_) {
        if (fclose(static_cast<FILE*>(f_)) != 0) ok_ = false;
        f_ = nullptr;
    }
    return ok_;
}

}  // namespace rt
