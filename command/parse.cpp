/*
 * Cuts command text into its parts by plain string work and keeps no state between calls; variable
 * values come from the caller's lookup. An expanded line goes through split_pipes, each segment
 * through take_redirections, and what is left through command_word and split_words. The scanners
 * that split on pipes, redirections and delimiters flip a flag at each double quote, so an
 * unclosed quote protects the rest of the text. They leave the quotes in their output so that the
 * next step can still honour them, and unquote takes them off last.
 */
#include "command/parse.h"

#include <cctype>

namespace cmd {

namespace {
bool blank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

// One pass from left to right: inserted values go straight to out and are not scanned again, so a
// value that itself contains "%X%" stays as it is.
std::string expand_batch(const std::string& line, const std::vector<std::string>& args,
                         const VarLookup& var) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c != '%' || i + 1 >= line.size()) {
            out += c;
            continue;
        }
        char d = line[i + 1];
        if (d == '%') {
            out += '%';
            ++i;
        } else if (d >= '0' && d <= '9') {
            // Only one digit belongs to the argument, so "%12" gives argument 1 followed by "2".
            size_t n = static_cast<size_t>(d - '0');
            if (n < args.size()) out += args[n];
            ++i;
        } else {
            size_t j = line.find('%', i + 1);
            if (j == std::string::npos) {
                out += c;  // a lone "%" (such as "100%") stays
                continue;
            }
            if (auto v = var(line.substr(i + 1, j - i - 1))) out += *v;
            i = j;
        }
    }
    return out;
}

std::string expand_typed(const std::string& line, const VarLookup& var) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '%') {
            size_t j = line.find('%', i + 1);
            // An empty name is refused, so "%%" stays as typed. When the name is not set only the
            // opening "%" is copied, and the closing one may open the next name: with only PATH
            // set, "%A%PATH%" gives "%A" and then the value.
            if (j != std::string::npos && j > i + 1) {
                if (auto v = var(line.substr(i + 1, j - i - 1))) {
                    out += *v;
                    i = j;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

std::vector<std::string> split_pipes(const std::string& line) {
    // Starting with one segment means n pipes always give n + 1 segments: "a||b" gives "a", "" and
    // "b", and an empty line gives one empty segment.
    std::vector<std::string> segs(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == '|' && !quoted) {
            segs.emplace_back();
            continue;
        }
        segs.back() += c;
    }
    return segs;
}

// The text is replaced only on success. On false it is unchanged, but r may already hold targets
// found earlier in the segment.
bool take_redirections(std::string& text, Redirect& r) {
    std::string rest;
    bool quoted = false;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '"') quoted = !quoted;
        if (quoted || (c != '<' && c != '>')) {
            rest += c;
            ++i;
            continue;
        }
        bool append = c == '>' && i + 1 < text.size() && text[i + 1] == '>';
        i += append ? 2 : 1;
        while (i < text.size() && blank(text[i])) ++i;
        std::string target;
        // The target has its own quote flag, so a quoted blank or ">" stays in the name. Outside
        // quotes the next sign ends it: ">a<b" sets both out and in.
        bool tq = false;
        while (i < text.size()) {
            char t = text[i];
            if (t == '"') tq = !tq;
            else if (!tq && (blank(t) || t == '<' || t == '>')) break;
            target += t;
            ++i;
        }
        target = unquote(target);
        if (target.empty()) return false;
        if (c == '<') {
            r.in = target;
        } else {
            r.out = target;
            r.append = append;
        }
    }
    text = rest;
    return true;
}

std::vector<std::string> split_words(const std::string& tail, bool batch_delims) {
    std::vector<std::string> words;
    std::string cur;
    // The have flag keeps runs of delimiters from producing empty words: with batch_delims "a,,b
    // c" gives a, b and c, without it "a,,b" and "c".
    bool quoted = false, have = false;
    auto delim = [&](char c) {
        return blank(c) || (batch_delims && (c == ',' || c == ';' || c == '='));
    };
    for (char c : tail) {
        if (c == '"') quoted = !quoted;
        if (!quoted && delim(c)) {
            if (have) words.push_back(cur);
            cur.clear();
            have = false;
            continue;
        }
        cur += c;
        have = true;
    }
    if (have) words.push_back(cur);
    return words;
}

std::string unquote(const std::string& s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

std::string ltrim(const std::string& s) {
    size_t a = 0;
    while (a < s.size() && blank(s[a])) ++a;
    return s.substr(a);
}

std::string trim(const std::string& s) {
    std::string t = ltrim(s);
    size_t b = t.size();
    while (b > 0 && (blank(t[b - 1]) || t[b - 1] == '\r' || t[b - 1] == '\n')) --b;
    return t.substr(0, b);
}

// The result is always a prefix of t, quotes included, so a caller finds the tail at its length:
// "DIR/W" gives "DIR" and leaves "/W".
std::string command_word(const std::string& t) {
    if (!t.empty() && t[0] == '"') {
        size_t q = t.find('"', 1);
        return q == std::string::npos ? t : t.substr(0, q + 1);
    }
    size_t i = 0;
    while (i < t.size() && !blank(t[i]) && t[i] != '/' && t[i] != ',' && t[i] != ';' &&
           t[i] != '=')
        ++i;
    return t.substr(0, i);
}

bool iequals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

Device device_of(const std::string& word) {
    std::string w = word;
    if (!w.empty() && w.back() == ':') w.pop_back();
    if (iequals(w, "NUL")) return Device::Nul;
    if (iequals(w, "CON")) return Device::Con;
    if (iequals(w, "COM1")) return Device::Com1;
    if (iequals(w, "COM2")) return Device::Com2;
    if (iequals(w, "COM3")) return Device::Com3;
    if (iequals(w, "COM4")) return Device::Com4;
    return Device::None;
}

std::string apply_mask(const std::string& mask, const std::string& name) {
    auto split = [](const std::string& s, std::string& stem, std::string& ext) {
        size_t dot = s.find('.');
        stem = s.substr(0, dot);
        ext = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    };
    std::string m = mask == "*" ? "*.*" : mask;
    std::string ms, me, ns, ne;
    split(m, ms, me);
    split(name, ns, ne);
    auto field = [](const std::string& mf, const std::string& src) {
        std::string out;
        for (size_t k = 0; k < mf.size(); ++k) {
            // "*" copies the source from the same position on, not from its start: "AB*" over
            // "README" gives "AB" and then "ADME". Whatever follows "*" in the field is ignored.
            if (mf[k] == '*') {
                if (k < src.size()) out += src.substr(k);
                break;
            }
            if (mf[k] == '?') {
                if (k < src.size()) out += src[k];
            } else {
                out += mf[k];
            }
        }
        return out;
    };
    std::string stem = field(ms, ns), ext = field(me, ne);
    return ext.empty() ? stem : stem + "." + ext;
}

std::string group_thousands(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: for 1234567 before the
        // digits at index 1 and 4. Testing i first keeps "123" from starting with a comma.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string dir_part(const std::string& path) {
    size_t cut = path.find_last_of('\\');
    // The separator stays with the directory, so dir_part and name_part joined give the path back
    // unchanged.
    if (cut != std::string::npos) return path.substr(0, cut + 1);
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    return "";
}

std::string name_part(const std::string& path) { return path.substr(dir_part(path).size()); }

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    char last = dir.back();
    if (last == '\\' || last == ':') return dir + name;
    return dir + "\\" + name;
}

}  // namespace cmd
