/*
 * Turns one directory's host names into 8.3 names that are unique among themselves. Names that
 * pass the validity test are only upper-cased; the rest, and the later of names differing only in
 * case, get a numbered alias, tried against the names already taken. Nothing is kept between
 * calls, so an alias depends on the whole list and its order.
 */
#include "runtime/dosfs/dosnames.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace rt::dos {

bool dos_name_char(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // Bytes above 127 are pieces of UTF-8 on the host; shown as CP437 they would be noise.
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool valid_dos_name(const std::string& name) {
    // Splits at the first point; a second one lands in the extension and fails the character test,
    // so "A.B.C" is refused.
    size_t dot = name.find('.');
    size_t stem = dot == std::string::npos ? name.size() : dot;
    if (stem == 0 || stem > 8) return false;
    if (dot != std::string::npos) {
        size_t ext = name.size() - dot - 1;
        if (ext == 0 || ext > 3) return false;
    }
    for (size_t i = 0; i < name.size(); ++i)
        if (i != dot && !dos_name_char(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

static std::string usable(const std::string& s, size_t max) {
    std::string out;
    for (unsigned char c : s) {
        if (out.size() >= max) break;
        if (dos_name_char(c)) out += static_cast<char>(c);
    }
    return upper(out);
}

std::string alias_for(const std::string& host_name, unsigned n) {
    // Leading points make a hidden host name, not an extension.
    size_t start = host_name.find_first_not_of('.');
    std::string body = start == std::string::npos ? std::string() : host_name.substr(start);
    size_t dot = body.rfind('.');
    std::string stem_src = dot == std::string::npos ? body : body.substr(0, dot);
    std::string ext_src = dot == std::string::npos ? std::string() : body.substr(dot + 1);
    std::string num = "~";
    num += std::to_string(n);
    // The number eats into the stem to keep eight characters: "~1" leaves 6, "~10" leaves 5
    // ("HOLID~10").
    size_t room = num.size() >= 8 ? 1 : 8 - num.size();
    std::string stem = usable(stem_src, room < 6 ? room : 6);
    // A stem with no usable character still gives a name, such as "_~1".
    if (stem.empty()) stem.assign(1, '_');
    std::string ext = usable(ext_src, 3);
    return ext.empty() ? stem + num : stem + num + "." + ext;
}

std::vector<std::string> assign_dos_names(const std::vector<std::string>& names) {
    std::vector<std::string> out(names.size());
    std::vector<size_t> need_alias;
    // Plain names first, so that no alias can take a real name; of case twins the first
    // in host order keeps the plain name.
    bool folded = false;  // some plain name had lower case, so twins are possible
    for (size_t i = 0; i < names.size(); ++i) {
        if (!valid_dos_name(names[i])) {
            need_alias.push_back(i);
            continue;
        }
        out[i] = upper(names[i]);
        folded = folded || out[i] != names[i];
    }
    if (folded) {
        std::vector<size_t> plain;
        for (size_t i = 0; i < names.size(); ++i)
            if (!out[i].empty()) plain.push_back(i);
        // Equal names fall back to index order, so the first of a run is the one that keeps its
        // name.
        std::sort(plain.begin(), plain.end(), [&](size_t a, size_t b) {
            int c = out[a].compare(out[b]);
            return c != 0 ? c < 0 : a < b;
        });
        for (size_t k = 1; k < plain.size(); ++k)
            if (out[plain[k]] == out[plain[k - 1]]) need_alias.push_back(plain[k]);
        // Back to host order, since the numbers are handed out in this order.
        std::sort(need_alias.begin(), need_alias.end());
        for (size_t i : need_alias) out[i].clear();
    }
    if (need_alias.empty()) return out;
    std::unordered_set<std::string> taken;
    for (auto& o : out)
        if (!o.empty()) taken.insert(o);
    // Each alias joins the taken set at once: "README" and "readme" give "README" and "README~1",
    // and a further "ReadMe" would get the next free number.
    for (size_t i : need_alias) {
        for (unsigned n = 1;; ++n) {
            std::string a = alias_for(names[i], n);
            if (taken.insert(a).second) {
                out[i] = a;
                break;
            }
        }
    }
    return out;
}

}  // namespace rt::dos
