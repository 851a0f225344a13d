// The pure part of the DOS naming rules: which host names pass as 8.3 names, and the short
// aliases of the others. dosfs.cpp applies them to each directory it reads.
#pragma once
#include <string>
#include <vector>

namespace rt::dos {

// A character DOS allows in a file name (letters of either case, digits, and the few marks).
bool dos_name_char(unsigned char c);
// A valid 8.3 name apart from case: 1-8 name characters, optionally "." and 1-3 more.
bool valid_dos_name(const std::string& name);
// ASCII letters upper-cased; every other byte kept.
std::string upper(std::string s);
// The alias of a host name with number n: stem, "~n", and the last extension's first three
// usable characters ("Holiday photos.jpeg", 1 -> "HOLIDA~1.JPE").
std::string alias_for(const std::string& host_name, unsigned n);
// The DOS forms of one directory's host names, which must be in byte order; the result is
// parallel to the input.
std::vector<std::string> assign_dos_names(const std::vector<std::string>& sorted_host_names);

}  // namespace rt::dos
