/*
 * Small helpers over byte strings; none changes the caller's text. Upper-casing touches only a to
 * z, and a tab counts as blank only at the start of a text in trim(). The 255 limit is applied by
 * cut255(), join() and centre_start_text(); the others pass longer text through.
 */
#include "shared/strings.h"

#include <algorithm>

namespace kx {

std::string rtrim(std::string_view s) {
    size_t end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

std::string trim(std::string_view s) {
    // Trailing blanks only: a tab at the end is part of the text.
    std::string r = rtrim(s);
    size_t start = r.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : r.substr(start);
}

std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string cut255(std::string s) {
    if (s.size() > kMaxText) s.resize(kMaxText);
    return s;
}

std::string join(std::string_view a, std::string_view b) {
    std::string r(a.substr(0, kMaxText));
    // r holds at most 255 here, so the subtraction cannot wrap: 250 characters leave room for 5 of
    // b.
    r.append(b.substr(0, kMaxText - r.size()));
    return r;
}

bool same(std::string_view a, std::string_view b) {
    // A text of blanks only equals an empty one; leading blanks still count.
    size_t ea = a.find_last_not_of(' '), eb = b.find_last_not_of(' ');
    a = ea == std::string_view::npos ? std::string_view() : a.substr(0, ea + 1);
    b = eb == std::string_view::npos ? std::string_view() : b.substr(0, eb + 1);
    return a == b;
}

bool contains(std::string_view hay, std::string_view needle) {
    return hay.find(needle) != std::string_view::npos;
}

std::string pad(std::string_view s, size_t width) {
    std::string r(s.substr(0, width));
    r.resize(width, ' ');
    return r;
}

int centre_column(std::string_view s) {
    // 20 characters start at column 30; 82 would give -1, hence the floor.
    return std::max(0, 40 - static_cast<int>(s.size()) / 2);
}

std::string centre_start_text(std::string_view s) {
    return cut255(std::string(static_cast<size_t>(centre_column(s)), ' ') + std::string(s));
}

}  // namespace kx
