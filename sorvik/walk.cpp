#include "sorvik/walk.h"

#include <algorithm>
#include <vector>

#include "runtime/dosfs/dosfs.h"
#include "shared/msgbox.h"
#include "shared/strings.h"
#include "sorvik/display.h"
#include "sorvik/options.h"
#include "sorvik/tables.h"

namespace sv {

WalkState& walk_state() {
    static WalkState w;
    return w;
}

namespace {

constexpr uint8_t kAllEntries = 0x3F;

std::string key_of(const std::string& path) {
    // The lookup asks for what a record would hold: a path past the field's width is stored
    // cut, and looking for the uncut text would never find it again.
    return path.size() > kPathWidth ? path.substr(0, kPathWidth) : path;
}

bool ends_in_backslash(const std::string& s) { return !s.empty() && s.back() == '\\'; }

std::string listing_of(const std::string& path) {
    return path + (ends_in_backslash(path) ? "" : "\\") + "*.*";
}

std::string without_backslash(const std::string& s) {
    return ends_in_backslash(s) ? s.substr(0, s.size() - 1) : s;
}

std::string extension_of(const std::string& name) {
    size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string last_chars(const std::string& s, size_t n) {
    return s.size() > n ? s.substr(s.size() - n) : s;
}

bool wanted(const WalkState& w, const std::string& name) {
    std::string ext = extension_of(name);
    return kx::same(ext, w.second_ext) || kx::same(ext, w.first_ext) ||
           w.second_ext.find_first_of("*?") != std::string::npos;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

int drive_number(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    return letter - 'A';
}

char drive_letter(int drive) { return static_cast<char>('A' + drive); }

}  // namespace

std::string file_path(const std::string& current_path, const std::string& entry_name) {
    std::string name = entry_name.substr(0, 15);
    std::string full = kx::trim(ends_in_backslash(current_path) ? current_path + name
                                                                 : current_path + "\\" + name);
    for (size_t at; (at = full.find("\\\\")) != std::string::npos;) {
        full[at] = ' ';
        std::string packed;
        for (char c : full)
            if (c != ' ' && c != '\t') packed += c;
        full = lower(packed);
    }
    return full;
}

bool add_directory(const std::string& path) {
    if (key_found(Db::Dirs, key_of(path))) return false;
    append_dir(key_of(path));
    if (walk_state().show_dirs) {
        out_newline();
        out("<DIR>" + path);
    }
    return true;
}

// What file_path gives when it would leave the plain join as it is: a name that needs no
// cut, no blank to trim at either end and no doubled backslash. The common case, spared the
// copies.
static bool plain_is_full(const std::string& plain, const std::string& name) {
    return name.size() <= 15 && !plain.empty() && plain.back() != ' ' && plain.front() != ' ' &&
           plain.front() != '\t' && plain.find("\\\\") == std::string::npos;
}

void add_file(const rt::dos::FindEntry& e) {
    WalkState& w = walk_state();
    std::string plain = ends_in_backslash(w.current_path) ? w.current_path + e.name
                                                           : w.current_path + "\\" + e.name;
    std::string full = plain_is_full(plain, e.name) ? plain : file_path(w.current_path, e.name);
    // A path built the plain way names the entry just listed, so its attributes answer the
    // existence test without resolving the path again; a path the doubled-backslash rule
    // rewrote is tested as it now stands.
    bool exists = full == plain
                      ? !(e.attr & (rt::dos::A_HIDDEN | rt::dos::A_SYSTEM | rt::dos::A_DIRECTORY)) &&
                            !rt::dos::has_wildcards(e.name)
                      : rt::dos::file_exists(full);
    if (!exists) return;
    // The tests on the entry alone come before the index lookup: they change nothing, and
    // an empty or old file is then refused without a search.
    if (e.size == 0) return;
    if (w.date_limit > 0) {
        long age = day_number(w.today) - day_number(e.date);
        if (age >= w.date_limit) return;
    }
    if (key_found(Db::Files, key_of(full))) return;
    // Four digits hold no more than 9999 kilobytes; bigger files are recorded as 9999 rather
    // than wrapped into a wrong or negative number.
    uint64_t kb = std::max<uint64_t>(1, e.size / 1024);
    append_file(key_of(full), static_cast<int>(std::min<uint64_t>(kb, 9999)), e.date, true);
    if (w.show_files) {
        out_newline();
        out(full);
    }
}

std::string next_path_entry() {
    WalkState& w = walk_state();
    if (w.path_list.empty()) return "*****";
    std::string entry;
    for (;;) {
        size_t semi = w.path_list.find(';');
        entry = w.path_list.substr(0, semi);
        w.path_list = semi == std::string::npos ? std::string()
                                                : kx::trim(w.path_list.substr(semi + 1));
        if (entry.size() >= 2 && entry[1] == ':') {
            // The letter counts in either case: "c:\bin" names drive C.
            int drive = drive_number(entry[0]);
            if (drive != rt::dos::current_drive()) rt::dos::select_drive(drive);
            if (rt::dos::current_drive() != drive) {
                out_newline();
                out_newline();
                out(std::string("PATH: Unable to change drives to ") + entry[0] + ": ");
                out_newline();
                out_bell();
            }
        } else {
            entry = std::string(1, lower(std::string(1, drive_letter(rt::dos::current_drive())))[0]) +
                    ":" + entry;
        }
        if (!rt::dos::change_dir(entry)) {
            out_newline();
            out_newline();
            out(std::string("PATH:  ") + "Unable to change " + "to " + entry);
            out_newline();
            out("Your PATH is incorrect.  It may be obsolete.");
            out_bell();
            timed_wait(3);
            entry.clear();
        }
        if (!entry.empty() || w.path_list.empty()) break;
    }
    if (!entry.empty() && !ends_in_backslash(entry)) entry += '\\';
    return entry;
}

void walk(const std::string& pattern_text) {
    WalkState& w = walk_state();
    w.pattern = kx::upper(kx::trim(pattern_text));
    if (kx::contains(w.pattern, "EXECOM") || kx::contains(w.pattern, "COMEXE")) {
        w.first_ext = "COM";
        w.second_ext = "EXE";
    } else {
        w.first_ext.clear();
        size_t dot = w.pattern.find('.');
        w.second_ext = dot == std::string::npos ? std::string() : w.pattern.substr(dot + 1, 4);
    }
    char letter = w.pattern.substr(0, 2).find(':') != std::string::npos
                      ? w.pattern[0]
                      : drive_letter(rt::dos::current_drive());
    w.root = kx::upper(std::string(1, letter) + ":\\");

    if (!w.local && !rt::dos::change_dir(w.root)) {
        message(std::string("Unable to change ") + " to " + w.root + "  " + kx::kTapEsc);
        return;
    }
    add_directory(w.root);
    w.current_path = without_backslash(w.root);
    w.depth = 0;

    // Entering a subdirectory keeps the parent's listing here, positioned on that
    // subdirectory. Coming back resumes after it instead of listing the parent again from its
    // first entry, and the tables come out the same: every entry before it was handled in the
    // first pass, and handling it again adds nothing. A subdirectory before it is already
    // recorded (the first unrecorded one is the one entered), so the lookup passes it over;
    // a file before it was either added, and the lookup finds it, or refused by tests that
    // depend only on the entry and the run's settings. The subdirectory itself is recorded.
    // Resuming also keeps a walk from re-entering, without end, a directory whose path does
    // not fit the field.
    struct Parent {
        rt::dos::Finder listing;
        std::string path;
    };
    std::vector<Parent> parents;

    rt::dos::Finder listing;
    listing.lazy_files(true);
    bool have = !w.local && listing.first(w.root + "*.*", kAllEntries);
    bool unlistable = false;  // a directory just entered gave no listing at all
    while (true) {
        if (have) {
            const rt::dos::FindEntry& e = listing.entry();
            if (e.attr == rt::dos::A_DIRECTORY) {
                if (!w.path_mode && e.name != "." && e.name != "..") {
                    std::string sub = ends_in_backslash(w.current_path)
                                          ? w.current_path + e.name
                                          : w.current_path + "\\" + e.name;
                    if (add_directory(sub)) {
                        // The change and the listing of what it changed to, in one call.
                        rt::dos::Finder inner;
                        inner.lazy_files(true);
                        bool inner_have = false;
                        if (inner.cd_and_first(sub, "*.*", kAllEntries, &inner_have)) {
                            ++w.depth;
                            parents.push_back({std::move(listing), w.current_path});
                            w.current_path = sub;
                            listing = std::move(inner);
                            have = inner_have;
                            unlistable = !have;
                            continue;
                        }
                        std::string back =
                            w.current_path.size() == 2 ? w.current_path + "\\" : w.current_path;
                        if (!rt::dos::change_dir(back))
                            message(std::string("Unable to change ") + " to " +
                                    last_chars(w.current_path, 20) + " " + kx::kTapEsc);
                    }
                }
            } else if (wanted(w, e.name)) {
                // Only the wanted files need their size and date read.
                if (listing.details()) add_file(listing.entry());
            }
            have = listing.next();
            continue;
        }

        // End of a listing.
        if (w.path_mode) {
            std::string entry = next_path_entry();
            if (entry == "*****" || entry.empty()) break;
            w.current_path = entry;
            listing = rt::dos::Finder();
            listing.lazy_files(true);
            have = listing.first(entry + "*.*", kAllEntries);
            unlistable = false;
            continue;
        }
        if (w.depth <= 0) break;
        --w.depth;
        if (!rt::dos::change_dir("..")) {
            message(std::string("Unable to change ") +
                    (unlistable ? " directory [..].  " : "directory [..].  ") + kx::kTapEsc);
        }
        unlistable = false;
        w.current_path = w.root + rt::dos::current_dir().substr(1);
        Parent parent = std::move(parents.back());
        parents.pop_back();
        if (without_backslash(parent.path) == without_backslash(w.current_path)) {
            listing = std::move(parent.listing);
            have = listing.next();
        } else {
            // Not back where the walk came from (".." failed): list it again from the start.
            listing = rt::dos::Finder();
            listing.lazy_files(true);
            have = listing.first(listing_of(w.current_path), kAllEntries);
        }
    }
}

}  // namespace sv
