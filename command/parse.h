// The pure text work of the interpreter: expanding batch lines, cutting a line into pipe
// segments and redirections, splitting arguments, and the name masks of COPY and REN.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cmd {

using VarLookup = std::function<std::optional<std::string>(const std::string&)>;

// A batch line: "%%" is "%", %0-%9 the arguments (args[0] is %0; missing ones are empty),
// %NAME% the variable (empty when it is not set).
std::string expand_batch(const std::string& line, const std::vector<std::string>& args,
                         const VarLookup& var);
// A typed line: %NAME% only when NAME is set; everything else stays as typed, so a FOR
// variable written %V on the command line survives.
std::string expand_typed(const std::string& line, const VarLookup& var);

// The segments between "|" outside double quotes.
std::vector<std::string> split_pipes(const std::string& line);

struct Redirect {
    std::string in, out;
    bool append = false;
};
// Takes "<", ">" and ">>" with their targets out of one segment (outside double quotes);
// the last of each kind counts. False when a redirection has no target.
bool take_redirections(std::string& text, Redirect& r);

// Words separated by blanks (and, for batch arguments, by "," ";" "=" as DOS does);
// double-quoted text stays in one word, quotes kept.
std::vector<std::string> split_words(const std::string& tail, bool batch_delims = false);
std::string unquote(const std::string& s);
std::string trim(const std::string& s);
std::string ltrim(const std::string& s);

// The DOS devices of redirection and COPY; "COM2:" and "nul" too.
enum class Device { None, Nul, Con, Com1, Com2, Com3, Com4 };
Device device_of(const std::string& word);

// The target name of COPY and REN for a mask such as "*.BAK" or "A?C.*": "?" keeps the
// source's character, "*" the rest of its field, other characters replace it.
std::string apply_mask(const std::string& mask, const std::string& name);

// 1234567 -> "1,234,567"
std::string group_thousands(uint64_t n);

// "X\Y\*.TXT" -> "X\Y\", "C:*.*" -> "C:", "*.*" -> "".
std::string dir_part(const std::string& path);
std::string name_part(const std::string& path);
// Joins a DOS directory and a name with exactly one "\" (none after "C:").
std::string join_path(const std::string& dir, const std::string& name);

// The command word of a line: up to a blank or one of "/,;=" (a quoted name whole).
std::string command_word(const std::string& t);

bool iequals(const std::string& a, const std::string& b);

}  // namespace cmd
