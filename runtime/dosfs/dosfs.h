// The DOS view of the host file system: drive letters mapped onto host directories
// (KORVANEX_DRIVES, default "C=/"), a current drive and a current directory per drive,
// 8.3 names in upper case with stable short aliases, find first / find next with DOS
// wildcards and attribute masks. The only place that knows host paths.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/clock/clock.h"

namespace rt::dos {

enum Attr : uint8_t {
    A_READONLY = 0x01, A_HIDDEN = 0x02, A_SYSTEM = 0x04, A_LABEL = 0x08,
    A_DIRECTORY = 0x10, A_ARCHIVE = 0x20,
};

struct Drive {
    int number;             // 0 = A
    std::string host_root;  // absolute, without a trailing slash ("" for "/")
};

// Drive table. Read from the environment on first use; reset_drives() reads it again
// (tests change KORVANEX_DRIVES and the host working directory, then call it).
const std::vector<Drive>& drives();
void reset_drives();
bool drive_exists(int drive);

int current_drive();                 // 0 = A
bool select_drive(int drive);        // false (and nothing changes) for an unmapped drive
std::string current_dir(int drive = -1);  // "\" or "\HOME\ANN", without the drive; -1 current
std::string current_path();          // "C:\HOME\ANN"
bool change_dir(const std::string& path);  // CD: "X:" part changes that drive's directory only

// Paths. A DOS path may be relative, may name a drive, and may use "." and "..".
std::string absolute(const std::string& path);  // "C:\A\B", upper case, no trailing "\" but root
// The host path of an existing entry, or of one to create (a missing last part keeps the name
// as the program gave it, under its existing parent). Empty optional: no such drive or parent.
std::optional<std::string> to_host(const std::string& path);
// The DOS path of a host path inside a mapped drive, with every part in its DOS form.
std::optional<std::string> to_dos(const std::string& host_path);
std::string dos_name(const std::string& host_dir, const std::string& host_name);  // one part

// Wildcards on the 8 + 3 fields: "*" fills its field with "?", "?" matches any character or
// the blank padding, "*." finds names without extension, "*" alone is "*.*".
bool wildcard_match(const std::string& pattern, const std::string& name);
bool has_wildcards(const std::string& s);

struct FindEntry {
    std::string name;  // DOS name
    uint8_t attr = 0;
    uint64_t size = 0;
    DosDate date;
    DosTime time;
    std::string host_path;
    // False for a file listed by a Finder in lazy mode: size, date, time and the read-only bit
    // are read by Finder::details() when the caller wants them.
    bool detailed = true;
};

// Find first / find next: entries in DOS name order; hidden, system and directory entries only
// when the mask holds their bit; "." and ".." in every directory but a root.
class Finder {
public:
    bool first(const std::string& pattern, uint8_t attr_mask);  // pattern may hold a path
    bool next();
    const FindEntry& entry() const { return entries_[pos_]; }
    // CD to dir, then first() on a name pattern there: what the two calls do, with the
    // directory resolved once for both (a tree walk does the pair for each directory). False,
    // with nothing changed, when the CD fails; *found is what first() gave.
    bool cd_and_first(const std::string& dir, const std::string& pattern, uint8_t attr_mask,
                      bool* found);
    // Lazy mode, for walks that look at most files by name only: regular files are listed
    // without a stat (attributes from their type and name) until details() reads the current
    // entry's. Directories, links and devices are always read in full.
    void lazy_files(bool on) { lazy_ = on; }
    bool details();  // false when the entry is gone (it stays as listed)

    Finder() = default;
    Finder(Finder&& o) noexcept;
    Finder& operator=(Finder&& o) noexcept;
    ~Finder();
private:
    bool take(std::vector<FindEntry> entries, int dir_fd = -1);
    std::vector<FindEntry> entries_;
    size_t pos_ = 0;
    bool lazy_ = false;
    int dir_fd_ = -1;  // the listed directory, for details() in lazy mode
};
std::vector<FindEntry> find_all(const std::string& pattern, uint8_t attr_mask);

// The ordinary-file test: an existing file that is neither hidden, system nor a directory;
// nothing for a name with wildcards.
bool file_exists(const std::string& path);
bool dir_exists(const std::string& path);
std::optional<FindEntry> stat(const std::string& path);
bool erase(const std::string& path);
bool make_dir(const std::string& path);
bool remove_dir(const std::string& path);
bool rename(const std::string& from, const std::string& to);
uint64_t free_space(int drive = -1);  // bytes
uint64_t free_memory();               // bytes, from the host

// The program file's path from argv[0] (searched on PATH when it has no slash), absolute,
// links not followed, in DOS form: "C:\HOME\ANN\COMM\KORVANEX".
std::string program_path(const char* argv0);
// PATH in DOS form, host entries translated through the drive table, ";" between them.
std::string dos_path_env();

// The DOS state (current drive, each drive's directory) passed to and read back from the
// command interpreter. The parent sets kStateEnv in the child's environment; the interpreter
// writes its state at exit to the file named by kStateFileEnv.
inline constexpr const char* kStateEnv = "KORVANEX_DOS_STATE";
inline constexpr const char* kStateFileEnv = "KORVANEX_DOS_STATE_FILE";
std::string save_state();
bool load_state(const std::string& s);  // false for a malformed text (nothing changes)
void load_state_from_env();            // called by the interpreter at start

}  // namespace rt::dos
