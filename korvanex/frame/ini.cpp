/*
 * Finds the instruction file, reads its KORVANEX section and stores each "keyword=value" line in
 * the global settings. ini_read locates the file, loads it whole, splits it into lines and hands
 * those of the section to ini_interpret, which looks the keyword up in a table of pointers into
 * settings. The two share one flag, cleared when a read begins and set by the keywords marked for
 * it, and that flag is the result. Lines are applied as they are met, so a later one overrides an
 * earlier one.
 */
#include "korvanex/frame/ini.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>

#include "korvanex/frame/settings.h"
#include "runtime/dosfs/dosfs.h"
#include "runtime/keys/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/textfile/textfile.h"
#include "shared/strings.h"

namespace kx {
namespace {

struct IniState {
    int success = 0;  // a GATHER or UNARCHIV line was met
};
IniState state;

// How a value is stored: the first three go to a string as it is, in capitals or trimmed, the last
// two to an int.
enum Kind { TEXT, UPPER, TRIMMED, FLAG, NUMBER };

// The kind decides which pointer is used, so a FLAG or NUMBER row needs number and the others need
// text. A name longer than 8 characters would never match, because ini_interpret compares no more
// than that.
struct Keyword {
    const char* name;
    Kind kind;
    std::string* text;
    int* number;
    bool marks_success;
};

// The keywords in the order they are compared.
std::vector<Keyword> keyword_table() {
    Settings& s = settings;
    return {
        {"AGING", NUMBER, nullptr, &s.AGING, false},
        {"ARCHIVER", TEXT, &s.ARCHIVER, nullptr, false},
        {"BACKUP_N", UPPER, &s.BACKUP_N, nullptr, false},
        {"DIALER", TEXT, &s.DIALER, nullptr, false},
        {"DIALFILE", TEXT, &s.DIALFILE, nullptr, false},
        {"DIRECTOR", TEXT, &s.DIRECTOR, nullptr, false},
        {"EDITOR", UPPER, &s.editor_name, nullptr, false},
        {"FILE_LIS", TEXT, &s.FILE_LIS, nullptr, false},
        {"FILEMASK", TEXT, &s.f_mask, nullptr, false},
        {"FORMAT", FLAG, nullptr, &s.FORMAT, false},
        {"FORMATTE", TEXT, &s.FORMATTE, nullptr, false},
        {"GATHER", TEXT, &s.GATHER, nullptr, true},
        {"LOGGING", FLAG, nullptr, &s.LOGGING, false},
        {"LISTING", TEXT, &s.LISTING, nullptr, false},
        {"LISTFILE", TEXT, &s.LISTFILE, nullptr, false},
        {"MESSAGE", TRIMMED, &s.MESSAGE, nullptr, false},
        {"MORE", FLAG, nullptr, &s.MORE, false},
        {"PASSWORD", TEXT, &s.PASSWORD, nullptr, false},
        {"RESTORE_", TEXT, &s.RESTORE_, nullptr, false},
        {"SUFFIX", UPPER, &s.SUFFIX, nullptr, false},
        {"UNARCHIV", TEXT, &s.UNARCHIV, nullptr, true},
        {"VIEW_CON", TEXT, &s.VIEW_CON, nullptr, false},
    };
}

// A signed integer from the start of the text; 0 when there is none.
int to_number(const std::string& v) {
    size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    bool neg = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) neg = v[i++] == '-';
    long long n = 0;
    bool any = false;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        any = true;
        // Digits stop being added once n has reached INT_MAX, so a long run cannot overflow the
        // long long. 99999999999 stops at 9999999999 and is then clamped to 2147483647.
        if (n < INT_MAX) n = n * 10 + (v[i] - '0');
    }
    if (!any) return 0;
    if (neg) n = -n;
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

std::string drop_leading_blanks(const std::string& s) {
    size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : s.substr(i);
}

// Row 24 cleared from column 0 to 78, then the text at column 5.
void row24_message(const std::string& text) {
    rt::Screen& scr = rt::screen();
    scr.clear_region(24, 0, 24, 78);
    scr.set_cursor(5, 24);
    // From column 5, 75 characters end at column 79, so a long path does not run past the row.
    scr.write(text.substr(0, 75));
}

// The located file's bytes; false when it cannot be opened. read_error tells a failed read.
bool read_bytes(const std::string& dos_path, std::string& out, bool& read_error) {
    read_error = false;
    auto host = rt::dos::to_host(dos_path);
    if (!host) return false;
    FILE* f = std::fopen(host->c_str(), "rb");
    if (!f) return false;
    struct stat st;
    // fopen can succeed on a directory, so that case is turned away here as a file that cannot be
    // opened.
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return false;
    }
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // The error flag must be taken before fclose. Bytes read before a failure stay in out, and the
    // result is still true.
    read_error = std::ferror(f) != 0;
    std::fclose(f);
    return true;
}

}  // namespace

// Tries the program's own directory first, then the name as given, and last falls back on a fixed
// name without checking that it exists. For C:\COMM\KORVANEX the directory is C:\COMM\, with its
// backslash kept so that the name can be joined directly.
std::string ini_locate(const std::string& file_name) {
    const std::string& prog = settings.program_file;
    size_t slash = prog.rfind('\\');
    std::string dir = slash == std::string::npos ? std::string() : prog.substr(0, slash + 1);
    if (!dir.empty() && rt::dos::file_exists(dir + file_name)) return dir + file_name;
    if (rt::dos::file_exists(file_name)) return file_name;
    return "korvanex.INI";
}

int ini_read(const std::string& file_name) {
    state.success = 0;
    std::string name = ini_locate(file_name);
    auto st = rt::dos::stat(name);
    // A missing or empty file is no error: the settings keep their values and nothing is shown.
    if (!rt::dos::file_exists(name) || !st || st->size == 0) return 0;

    std::string bytes;
    bool read_error = false;
    if (!read_bytes(name, bytes, read_error)) {
        row24_message("Unable to open " + std::string(" ") + name);
        return 0;
    }
    // Ctrl-Z anywhere ends the file; a long line goes on as the next one.
    rt::TextReadOptions opt;
    opt.ctrl_z = rt::CtrlZ::Anywhere;
    opt.max_line = 255;
    // Host editors end lines with a bare LF; such a file must not read as one long line.
    opt.bare_lf_ends_line = true;
    const std::string section = "KORVANEX";
    bool in_section = false;
    for (const std::string& raw : rt::split_text_lines(bytes, opt)) {
        if (!in_section) {
            // Lines before the first bracket are skipped, whatever they hold.
            if (!contains(raw, "[")) continue;
            // Another section's header before ours ends the reading.
            if (!contains(upper(raw), section)) break;
            in_section = true;
            continue;
        }
        std::string line = trim(raw);
        if (line.empty()) continue;
        // A bracket anywhere in the line ends the section, not just one at its start.
        if (contains(line, "[")) break;
        ini_interpret(line);
    }
    // What was read before the failure has already been applied by now, and the result still
    // reflects it.
    if (read_error) row24_message("Unable to read " + std::string(" from ") + name);
    return state.success;
}

void ini_interpret(const std::string& passed) {
    std::string line = passed;
    // Both comment signs cut the line wherever they stand, even inside a value: LISTING=a#b stores
    // "a".
    size_t cut = line.find(';');
    if (cut != std::string::npos) line.resize(cut);
    cut = line.find('#');
    if (cut != std::string::npos) line.resize(cut);
    line = trim(line);
    if (line.size() < 2) return;

    size_t eq = line.find('=');
    // A line without "=" is passed over silently; the complaint below is for unknown keywords
    // only.
    if (eq == std::string::npos) return;
    // BACKUP_NAME=x is cut to BACKUP_N, while in "AGING = 5" the "=" at index 6 comes sooner, so
    // "AGING " is taken and trimmed.
    std::string first8 = upper(line.substr(0, 8));
    // Only the first 8 characters of a keyword count.
    std::string keyword = eq < 8 ? trim(first8.substr(0, eq)) : first8;
    std::string value = drop_leading_blanks(line.substr(eq + 1));

    for (const Keyword& k : keyword_table()) {
        // DIALER may stand anywhere within the 8 characters, so MYDIALER matches too; the other
        // names must match whole.
        bool match = std::string(k.name) == "DIALER" ? contains(keyword, "DIALER")
                                                     : same(keyword, k.name);
        if (!match) continue;
        switch (k.kind) {
            case TEXT: *k.text = value; break;
            case UPPER: *k.text = upper(value); break;
            case TRIMMED: *k.text = trim(value); break;
            // The first letter alone decides: "yes" gives 1, while "ON" or an empty value gives 0.
            case FLAG: *k.number = (!value.empty() && (value[0] == 'Y' || value[0] == 'y')); break;
            case NUMBER: *k.number = to_number(value); break;
        }
        // The value plays no part, so GATHER= with nothing after it counts as well.
        if (k.marks_success) state.success = 1;
        return;
    }

    rt::Screen& scr = rt::screen();
    scr.bell();
    scr.newline();
    scr.write("Yikes!  Unknown INI file instruction: " + passed);
    scr.newline();
    rt::press_any_key();
}

}  // namespace kx
