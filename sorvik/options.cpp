#include "sorvik/options.h"

#include <cstdlib>

#include "runtime/dosfs/dosfs.h"
#include "shared/strings.h"

namespace sv {
namespace {

bool has(const std::string& line, const char* word) {
    return line.find(word) != std::string::npos;
}

// "06", "6", "1994": digits only, at least one.
bool read_number(const std::string& s, int& out) {
    if (s.empty() || s.size() > 4) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

}  // namespace

bool valid_date(const rt::DosDate& d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1) return false;
    bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    int last = days[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
    return d.day <= last;
}

long day_number(const rt::DosDate& d) {
    // Days from civil date (proleptic Gregorian), good for any year we meet.
    long y = d.year - (d.month <= 2 ? 1 : 0);
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long mp = (d.month + 9) % 12;
    long doy = (153 * mp + 2) / 5 + d.day - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

long read_date_limit(const std::string& line, const rt::DosDate& today) {
    size_t at = line.find("-DATE");
    if (at == std::string::npos) return 0;
    std::string text = kx::trim(line.substr(at + 5));
    size_t blank = text.find(' ');
    if (blank != std::string::npos) text.resize(blank);
    size_t s1 = text.find('/');
    if (s1 == std::string::npos) return 0;
    size_t s2 = text.find('/', s1 + 1);
    if (s2 == std::string::npos) return 0;
    rt::DosDate d;
    std::string ys = text.substr(s2 + 1);
    if (!read_number(text.substr(0, s1), d.month) ||
        !read_number(text.substr(s1 + 1, s2 - s1 - 1), d.day) || !read_number(ys, d.year))
        return 0;
    if (ys.size() <= 2) d.year += 1900;  // a two-digit year is 19xx
    if (!valid_date(d) || !valid_date(today)) return 0;
    return day_number(today) - day_number(d);
}

std::string setup_path_list(bool local) {
    std::string list;
    if (!local) {
        // A PATH that already has DOS form (set by a batch file or a test) is taken as it
        // stands; a host PATH goes through the drive table.
        const char* env = std::getenv("PATH");
        std::string raw = env ? env : "";
        if (raw.find(';') != std::string::npos || raw.find('\\') != std::string::npos)
            list = raw;
        else
            list = rt::dos::dos_path_env();
        if (list.size() > 128) list.resize(128);
    }
    list = kx::trim(list);
    if (list.size() < 2) {
        int drive = rt::dos::current_drive();
        list = std::string(1, static_cast<char>('A' + drive)) + ":" + rt::dos::current_dir(drive);
    }
    return list;
}

Options parse_command_line(const std::string& input, const rt::DosDate& today) {
    Options o;
    std::string line = input;
    o.help = line.empty() || has(line, "-H") || has(line, "/H") || has(line, "-?") ||
             has(line, "/?");
    if (o.help) return o;
    if (has(line, "-")) {
        o.line_len = line.size();
        o.path = has(line, "-PATH");
        o.local = has(line, "-LOCAL");
        o.dir = has(line, "-DIR");
        o.add = has(line, "-ADD");
        o.ef = has(line, "-EF");
        o.ed = has(line, "-ED");
        o.date = has(line, "-DATE");
        o.sf = has(line, "-SF");
        o.sd = has(line, "-SD");
        o.dd = has(line, "-DD");
        o.quiet = has(line, "-Q");
        o.import = has(line, "-IMPORT");
        if (o.path || o.local) o.path_list = setup_path_list(o.local);
        if (o.date) o.date_limit = read_date_limit(line, today);
        if (o.import) {
            size_t at = line.find("-IMPORT");
            std::string name = kx::trim(line.substr(at + 7, 80));
            size_t blank = name.find(' ');
            if (blank != std::string::npos) name.resize(blank);
            o.import_name = name;
            // The name is looked for after the option word: a name that also stands earlier in
            // the line must not turn the cut into a negative span.
            size_t from = line.find(name, at + 7);
            size_t end = from == std::string::npos ? at + 7 : from + name.size();
            line = kx::trim(line.substr(0, at) + " " + line.substr(end));
        }
        // Tested after the import clause is gone, so a file name cannot switch them on.
        o.xf = has(line, "-XF");
        o.xfn = has(line, "-XFN");
        o.xd = has(line, "-XD");
        o.xdn = has(line, "-XDN");
        o.zap = has(line, "-Z");
    }
    // Exactly four characters go for every "-", whatever the word's length; the leftovers
    // ("H" of -PATH, "E06/15/94" of -DATE06/15/94) stay in the pattern on purpose.
    for (size_t at; (at = line.find('-')) != std::string::npos;)
        line = kx::trim(line.substr(0, at) + " " + line.substr(std::min(line.size(), at + 4)));
    o.pattern = line;
    return o;
}

}  // namespace sv
