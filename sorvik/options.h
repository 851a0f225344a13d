// The command line: option words by substring test, the import clause, the 4-character cut
// that leaves the pattern text, the "-DATE" limit and the PATH list.
#pragma once
#include <string>

#include "runtime/clock/clock.h"

namespace sv {

struct Options {
    bool help = false;
    bool path = false, local = false, dir = false, add = false;
    bool ef = false, ed = false, date = false, sf = false, sd = false, dd = false;
    bool quiet = false, import = false;
    bool xf = false, xfn = false, xd = false, xdn = false, zap = false;
    size_t line_len = 0;      // the upper-cased line before anything was cut out of it
    std::string pattern;      // what the cuts leave; empty means the current drive
    std::string import_name;
    long date_limit = 0;      // days; 0 or less is no filter
    std::string path_list;    // set up only with -PATH or -LOCAL
};

// Reads a trimmed, upper-cased command tail. today feeds the "-DATE" limit.
Options parse_command_line(const std::string& line, const rt::DosDate& today);

// Today minus the month/day/year text that follows "-DATE", in days; 0 for no valid date.
long read_date_limit(const std::string& line, const rt::DosDate& today);

// Days since a fixed origin, for date differences.
long day_number(const rt::DosDate& d);
bool valid_date(const rt::DosDate& d);

// PATH in DOS form, at most 128 characters, trimmed; the current directory when unusable.
std::string setup_path_list(bool local);

}  // namespace sv
