// Code page 437 and Unicode: how the terminal shows a cell and how typed UTF-8 becomes a key.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace rt::cp437 {

// The Unicode character shown for each CP437 code, the glyphs of the control codes included
// (0 shows as a blank).
char32_t to_unicode(uint8_t code);
// The UTF-8 bytes for a code (1 to 3 bytes).
std::string_view to_utf8(uint8_t code);
// The CP437 code for a printable Unicode character, or -1 when CP437 has none. The control
// glyphs are not mapped back: a typed smiley is not Ctrl-A.
int from_unicode(char32_t u);

}  // namespace rt::cp437
