#include "runtime/dosfs/dosnames.h"

#include <cstring>
#include <unordered_set>

namespace rt::dos {

bool dos_name_char(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // Bytes above 127 are pieces of UTF-8 on the host; shown as CP437 they would be noise.
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool valid_dos_name(const std::string& name) {
    size_t dot = name.find('.');
    std::string stem = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (stem.empty() || stem.size() > 8) return false;
    if (dot != std::string::npos && (ext.empty() || ext.size() > 3)) return false;
    for (unsigned char c : stem)
        if (!dos_name_char(c)) return false;
    for (unsigned char c : ext)
        if (!dos_name_char(c)) return false;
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
    size_t room = num.size() >= 8 ? 1 : 8 - num.size();
    std::string stem = usable(stem_src, room < 6 ? room : 6);
    if (stem.empty()) stem.assign(1, '_');
    std::string ext = usable(ext_src, 3);
    return ext.empty() ? stem + num : stem + num + "." + ext;
}

std::vector<std::string> assign_dos_names(const std::vector<std::string>& names) {
    std::vector<std::string> out(names.size());
    std::unordered_set<std::string> taken;
    std::vector<size_t> need_alias;
    // Plain names first, so that no alias can take a real name; of case twins the first
    // in host order keeps the plain name.
    for (size_t i = 0; i < names.size(); ++i) {
        if (valid_dos_name(names[i])) {
            std::string u = upper(names[i]);
            if (taken.insert(u).second) {
                out[i] = u;
                continue;
            }
        }
        need_alias.push_back(i);
    }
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
