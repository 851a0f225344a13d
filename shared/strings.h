// Text helpers shared by the programs: every text is at most 255 CP437 characters.
#pragma once
#include <string>
#include <string_view>

namespace kx {

inline constexpr size_t kMaxText = 255;

std::string trim(std::string_view s);    // trailing blanks, then leading blanks and tabs
std::string rtrim(std::string_view s);   // trailing blanks
std::string upper(std::string_view s);
std::string cut255(std::string s);
std::string join(std::string_view a, std::string_view b);  // cut at 255
// "=": exact, ignoring trailing blanks on either side.
bool same(std::string_view a, std::string_view b);
bool contains(std::string_view hay, std::string_view needle);  // plain substring test
std::string pad(std::string_view s, size_t width);            // padded with blanks or cut
std::string centre_start_text(std::string_view s);            // helper for "40 - n div 2"
// The column that centres s on 80 columns: 40 - n div 2, not below 0. centre_start_text is
// s preceded by that many blanks (cut at 255).
int centre_column(std::string_view s);

}  // namespace kx
