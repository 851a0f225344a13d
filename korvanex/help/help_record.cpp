// The help database's record rules: the layout, the window rectangle and the frame.
#include <string>

#include "korvanex/help/help_internal.h"
#include "runtime/screen/screen.h"
#include "shared/strings.h"

namespace kx::help {

std::vector<rt::dbf::FieldDef> help_fields() {
    return {
        {"help_id", 'N', 5, 0},   {"urow", 'N', 2, 0},      {"lrow", 'N', 2, 0},
        {"lcol", 'N', 3, 0},      {"rcol", 'N', 3, 0},      {"bordercol", 'N', 3, 0},
        {"fillcol", 'N', 3, 0},   {"shadow", 'N', 2, 0},    {"border", 'C', 8, 0},
        {"title", 'C', 25, 0},    {"disp_sw", 'C', 1, 0},   {"contents", 'M', 10, 0},
    };
}

bool normalise_rect(Rect& r) {
    Rect in = r;
    if (in.urow < 0 || in.urow > 60) r.urow = 0;
    if (in.lcol < 0 || in.lcol > 80) r.lcol = 0;
    if (in.lrow < in.urow + 2 || in.lrow > 50) r.lrow = 24;
    if (in.rcol < in.lcol + 10 || in.rcol > 135) r.rcol = 79;
    // A top row past 22 (a left column past 69) would still be below the bottom row 24 (right
    // of the right column 79) put in just now: such a window starts at the screen's edge.
    if (r.lrow < r.urow + 2) r.urow = 0;
    if (r.rcol < r.lcol + 10) r.lcol = 0;
    return r.urow != in.urow || r.lrow != in.lrow || r.lcol != in.lcol || r.rcol != in.rcol;
}

Rect read_rect(const rt::dbf::Table& t) {
    auto get = [&](const char* f) { return static_cast<int>(t.get_int(f)); };
    return {get("urow"), get("lrow"), get("lcol"), get("rcol")};
}

void write_rect(rt::dbf::Table& t, const Rect& r) {
    t.put_number("urow", r.urow);
    t.put_number("lrow", r.lrow);
    t.put_number("lcol", r.lcol);
    t.put_number("rcol", r.rcol);
}

std::string frame_chars(const std::string& border) {
    std::string u = upper(border);
    if (trim(u).size() < 6) return std::string(rt::kDoubleLine);
    if (same(u, "DOUBLE")) return std::string(rt::kDoubleLine);
    if (same(u, "SINGLE")) return std::string(rt::kSingleLine);
    return pad(u, 8);
}

}  // namespace kx::help
