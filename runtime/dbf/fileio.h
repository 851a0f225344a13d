// Little-endian fields and whole-file and positioned I/O for the table files.
#pragma once
#include <cstdint>
#include <string>

namespace rt::dbf {

inline uint16_t get16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t get64(const unsigned char* p) { return get32(p) | uint64_t(get32(p + 4)) << 32; }
inline void put16(unsigned char* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void put64(unsigned char* p, uint64_t v) {
    put32(p, uint32_t(v));
    put32(p + 4, uint32_t(v >> 32));
}

// Whole n bytes at off, or false (a short file reads as false, errno 0).
bool pread_all(int fd, void* buf, size_t n, uint64_t off);
bool pwrite_all(int fd, const void* buf, size_t n, uint64_t off);
bool read_whole(const std::string& path, std::string* out, std::string* error);
// Writes a temporary file beside path and renames it over path.
bool write_whole(const std::string& path, const std::string& data, std::string* error);
std::string os_error();  // strerror(errno), for messages

}  // namespace rt::dbf
