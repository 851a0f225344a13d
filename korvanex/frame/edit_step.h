// "Edit" in the File menu: pick one file and run the editor on it.
#pragma once

namespace kx {

void edit_step();

}  // namespace kx
