/*
 * Keeps the program's working state in KORVANEX.CFG as named records, each led by its length,
 * between a signature word and an end mark. A save goes from the settings into fixed-size slots,
 * from the slots into one byte string and from there to disk; a load runs the other way. The slots
 * in state outlive each call, so a record absent from the file leaves its slot as it was. The path
 * comes from settings.home_dir, so saving and loading repair that first.
 */
#include "korvanex/frame/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "korvanex/frame/settings.h"
#include "runtime/dosfs/dosfs.h"
#include "shared/msgbox.h"
#include "shared/strings.h"

namespace kx {
namespace {

// The ids index both kSlotDefs and state.slots, so a new id needs its definition at the same
// position, before kSlots.
enum SlotId {
    S_IDENTITY, S_CURR_SCRIPT, S_BATNAME, S_F_MASK, S_YDISPLAY, S_YSWAP, S_YQUIT, S_F_DIR,
    S_WORKING_DR, S_EDITOR, S_LOCAL_INI, S_PHONE, kSlots
};

struct SlotDef {
    const char* name;
    size_t size;
};

// The records in the order they are written, with their value sizes.
constexpr std::array<SlotDef, kSlots> kSlotDefs = {{
    {"identity", 256},
    {"curr_script", 21},
    {"batname", 21},
    {"f_mask", 21},
    {"ydisplay_run_status", 2},
    {"yswap", 2},
    {"yquit", 2},
    {"f_dir", 71},
    {"working_dr", 6},
    {"editor_name", 41},
    {"local_ini_filename", 16},
    {"phone_num", 21},
}};

constexpr uint16_t kSignature = 0xDEAD;
// Stands where the next record's length would, so no record may be this long; the longest,
// identity, takes 7 + 8 + 256 = 271 bytes.
constexpr uint16_t kEndMark = 0xFFFF;
// Far more than any file we write; a bigger file is read only this far.
constexpr size_t kMaxRead = 1 << 16;

// The value slots keep their bytes between calls, as the memory variables did.
struct CfgState {
    // Each slot has 256 bytes whatever its declared size, so no size in kSlotDefs may exceed 256.
    std::array<std::array<uint8_t, 256>, kSlots> slots{};
};
CfgState state;

void put_word(std::string& out, unsigned w) {
    out += static_cast<char>(w & 0xFF);
    out += static_cast<char>((w >> 8) & 0xFF);
}

unsigned get_word(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}

// A text slot: padded with blanks to width (0: not padded), cut to the slot, zero-terminated,
// zeros after.
void fill_text(SlotId id, std::string text, size_t width) {
    // With width 20 a 5-character name gains 15 blanks; a text longer than width passes unchanged
    // and is cut only by the slot.
    if (text.size() < width) text.append(width - text.size(), ' ');
    size_t room = kSlotDefs[id].size - 1;
    if (text.size() > room) text.resize(room);
    auto& slot = state.slots[id];
    slot.fill(0);
    std::memcpy(slot.data(), text.data(), text.size());
}

// Stores the low 16 bits, low byte first; slot_flag reads them back signed, so -1 is kept as FF FF
// and returns as -1.
void fill_flag(SlotId id, int value) {
    auto& slot = state.slots[id];
    slot.fill(0);
    uint16_t v = static_cast<uint16_t>(value);
    slot[0] = static_cast<uint8_t>(v & 0xFF);
    slot[1] = static_cast<uint8_t>(v >> 8);
}

// The size bound is needed because a value read from a file may fill its slot without a closing
// zero.
std::string slot_text(SlotId id) {
    const auto& slot = state.slots[id];
    size_t n = 0;
    while (n < kSlotDefs[id].size && slot[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(slot.data()), n);
}

int slot_flag(SlotId id) {
    const auto& slot = state.slots[id];
    return static_cast<int16_t>(static_cast<uint16_t>(slot[0] | (slot[1] << 8)));
}

void fill_slots() {
    const Settings& s = settings;
    fill_text(S_IDENTITY, std::string("KORVANEX configuration file") + "   " + kNoticeLine, 0);
    fill_text(S_CURR_SCRIPT, s.curr_script, 20);
    fill_text(S_BATNAME, s.batname, 0);
    fill_text(S_F_MASK, s.f_mask, 20);
    fill_flag(S_YDISPLAY, s.ydisplay_run_status);
    fill_flag(S_YSWAP, s.yswap);
    fill_flag(S_YQUIT, s.yquit);
    fill_text(S_F_DIR, s.f_dir, 70);
    fill_text(S_WORKING_DR, s.working_dr + "   ", 0);
    fill_text(S_EDITOR, s.editor_name, 20);
    fill_text(S_LOCAL_INI, s.local_ini_filename, 15);
    fill_text(S_PHONE, s.phone_num, 20);
}

std::string file_bytes() {
    std::string out;
    put_word(out, kSignature);
    for (int id = 0; id < kSlots; ++id) {
        const SlotDef& d = kSlotDefs[id];
        size_t n = std::strlen(d.name);
        // The record length counts its own two bytes: 2 for itself, 2 + n + 1 for the name with
        // its zero, 2 + size for the value. For yswap that is 7 + 5 + 2 = 14.
        put_word(out, static_cast<unsigned>(7 + n + d.size));
        put_word(out, static_cast<unsigned>(n + 1));
        out.append(d.name, n + 1);
        put_word(out, static_cast<unsigned>(d.size));
        out.append(reinterpret_cast<const char*>(state.slots[id].data()), d.size);
    }
    put_word(out, kEndMark);
    return out;
}

// Step 3 of a load: the records into their slots. Every read stays inside the bytes.
void read_records(const std::string& b) {
    if (b.size() < 2 || get_word(b, 0) != kSignature) return;
    size_t pos = 2;
    while (pos + 2 <= b.size()) {
        size_t len = get_word(b, pos);
        // Three words and the zero of an empty name already make 7 bytes. Stopping below that also
        // keeps a zero length from looping forever.
        if (len == kEndMark || len < 7) return;
        size_t end = std::min(pos + len, b.size());
        if (pos + 4 <= end) {
            size_t name_len = get_word(b, pos + 2);
            size_t name_at = pos + 4;
            size_t vlen_at = name_at + name_len;
            if (name_len >= 1 && vlen_at + 2 <= end) {
                std::string name = b.substr(name_at, name_len);
                size_t value_len = get_word(b, vlen_at);
                size_t value_at = vlen_at + 2;
                // The check above put value_at at or before end, so the subtraction cannot wrap,
                // and an overlong value length stays inside its record.
                value_len = std::min(value_len, end - value_at);
                // Starts after S_IDENTITY, so the identity text is never restored. A record whose
                // name matches no slot is passed over.
                for (int id = S_CURR_SCRIPT; id < kSlots; ++id) {
                    const SlotDef& d = kSlotDefs[id];
                    // Compared with the zero, byte for byte.
                    if (name.size() != std::strlen(d.name) + 1 ||
                        std::memcmp(name.data(), d.name, name.size()) != 0)
                        continue;
                    // A longer value is cut to the slot; a shorter one replaces only the front and
                    // leaves the slot's remaining bytes.
                    size_t n = std::min(value_len, d.size);
                    std::memcpy(state.slots[id].data(), b.data() + value_at, n);
                    // The flags reach the settings here and not in slots_to_settings, so a flag
                    // without a record keeps its present setting.
                    if (id == S_YDISPLAY) settings.ydisplay_run_status = slot_flag(S_YDISPLAY);
                    if (id == S_YSWAP) settings.yswap = slot_flag(S_YSWAP);
                    if (id == S_YQUIT) settings.yquit = slot_flag(S_YQUIT);
                    break;
                }
            }
        }
        if (pos + len > b.size()) return;
        pos += len;
    }
}

void slots_to_settings() {
    Settings& s = settings;
    s.editor_name = trim(slot_text(S_EDITOR));
    s.working_dr = trim(slot_text(S_WORKING_DR));
    s.f_dir = trim(slot_text(S_F_DIR));
    s.f_mask = trim(slot_text(S_F_MASK));
    s.batname = trim(slot_text(S_BATNAME));
    s.phone_num = trim(slot_text(S_PHONE));
    // Not trimmed, unlike the others: a saved name shorter than 20 characters comes back with its
    // padding blanks.
    s.curr_script = slot_text(S_CURR_SCRIPT);
    std::string ini = trim(slot_text(S_LOCAL_INI));
    if (!ini.empty()) s.local_ini_filename = ini;
}

// The whole file, or nothing when it cannot be opened.
bool read_file(const std::string& dos_path, std::string& out) {
    auto host = rt::dos::to_host(dos_path);
    if (!host) return false;
    FILE* f = std::fopen(host->c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buf[4096];
    while (out.size() < kMaxRead) {
        size_t n = std::fread(buf, 1, std::min(sizeof buf, kMaxRead - out.size()), f);
        if (n == 0) break;
        out.append(buf, n);
    }
    std::fclose(f);
    return true;
}

// Written to a temporary name beside the old file and renamed over it.
bool write_file(const std::string& dos_path, const std::string& bytes) {
    auto host = rt::dos::to_host(dos_path);
    if (!host) return false;
    // The temporary file has to share the directory, because rename cannot move a file from one
    // file system to another.
    std::string dir = host->substr(0, host->rfind('/') + 1);
    std::string tmp = dir + ".KORVANEX.CFG.new";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Some write errors show up only at close, so its result also decides whether the rename may
    // happen.
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), host->c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace

// A path holding both signs is kept. Otherwise program_file supplies it, up to and including the
// last backslash: with "C:\PROG.EXE" a home_dir of "C:" becomes "C:\". Without a backslash there,
// home_dir stays.
void repair_home_dir() {
    const std::string& h = settings.home_dir;
    if (contains(h, ":") && contains(h, "\\")) return;
    const std::string& p = settings.program_file;
    size_t slash = p.rfind('\\');
    if (slash != std::string::npos) settings.home_dir = p.substr(0, slash + 1);
}

std::string cfg_file_name() {
    std::string dir = settings.home_dir;
    // A root home directory already ends with its backslash.
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    return dir + "KORVANEX.CFG";
}

void cfg_reset_slots() { state = CfgState{}; }

// The slots are copied even when read_records stopped early, so the text settings take whatever
// the slots hold by then.
void cfg_apply_bytes(const std::string& bytes) {
    read_records(bytes);
    slots_to_settings();
}

bool cfg_save() {
    repair_home_dir();
    fill_slots();
    return write_file(cfg_file_name(), file_bytes());
}

bool cfg_load() {
    repair_home_dir();
    std::string name = cfg_file_name();
    if (!rt::dos::file_exists(name)) {
        message_box(std::string("Unable to find the KORVANEX.CFG configuration file. ") +
                    kTapEsc);
        return false;
    }
    std::string bytes;
    // An unreadable file changes nothing rather than emptying the settings.
    if (!read_file(name, bytes)) return false;
    cfg_apply_bytes(bytes);
    if (settings.editor_name.empty()) {
        settings.editor_name = "BANTOVEL";
        cfg_save();
    }
    repair_home_dir();
    return true;
}

// A successful load already leaves an editor name, so EDIT applies only when the file was missing
// or unreadable and the settings name no editor. The save then writes the file in either case.
void cfg_startup_load() {
    cfg_load();
    settings.editor_name = trim(settings.editor_name);
    if (settings.editor_name.empty()) settings.editor_name = "EDIT";
    cfg_save();
}

}  // namespace kx
