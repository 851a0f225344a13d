// The single-file pick list: one file of the current directory by mask, or "NONE".
#pragma once
#include <string>

namespace kx {

std::string pick_one_file(const std::string& mask);

}  // namespace kx
