// KORVANEX.INI: the user's instructions, read at start-up and after an edit.
#pragma once
#include <string>

namespace kx {

std::string ini_locate(const std::string& file_name);
// 1 when the file was read and its section held a GATHER or UNARCHIV instruction, else 0.
int ini_read(const std::string& file_name);
void ini_interpret(const std::string& line);

}  // namespace kx
