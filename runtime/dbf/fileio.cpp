/*
 * Moves byte blocks and whole files between memory and disk. The positioned loops resume after
 * short transfers and interrupted calls, and the whole-file functions run them from offset 0.
 * Failures travel through errno, so os_error must turn it into text before another call changes
 * it.
 */
#include "runtime/dbf/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rt::dbf {

std::string os_error() { return errno ? std::strerror(errno) : "unexpected end of file"; }

bool pread_all(int fd, void* buf, size_t n, uint64_t off) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t r = ::pread(fd, p, n, off_t(off));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            // End of file sets no errno; zero makes os_error say "unexpected end of file" instead
            // of a stale reason.
            if (r == 0) errno = 0;
            return false;
        }
        // If 10 bytes are wanted at 64 and 6 arrive, the next pass asks for 4 at 70.
        p += r;
        n -= size_t(r);
        off += uint64_t(r);
    }
    return true;
}

bool pwrite_all(int fd, const void* buf, size_t n, uint64_t off) {
    const auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        ssize_t r = ::pwrite(fd, p, n, off_t(off));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            if (r == 0) errno = ENOSPC;
            return false;
        }
        p += r;
        n -= size_t(r);
        off += uint64_t(r);
    }
    return true;
}

bool read_whole(const std::string& path, std::string* out, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = os_error();
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        out->assign(size_t(st.st_size), '\0');
        ok = pread_all(fd, out->data(), out->size(), 0);
    } else if (!errno) {
        errno = EINVAL;
    }
    if (!ok) *error = os_error();
    ::close(fd);
    return ok;
}

bool write_whole(const std::string& path, const std::string& data, std::string* error) {
    const std::string tmp = path + ".$kx";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = os_error();
        return false;
    }
    bool ok = pwrite_all(fd, data.data(), data.size(), 0);
    if (!ok) *error = os_error();
    // Closes even after a failed write, but then keeps the first error's message.
    if (::close(fd) != 0 && ok) {
        ok = false;
        *error = os_error();
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        *error = os_error();
    }
    // A failure up to here has left the old file at path untouched.
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace rt::dbf
