// The configuration loader over any bytes as the file's contents.
#include <cstddef>
#include <cstdint>
#include <string>

#include "korvanex/frame/config.h"
#include "korvanex/frame/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kx::reset_settings();
    kx::cfg_reset_slots();
    kx::cfg_apply_bytes(std::string(reinterpret_cast<const char*>(data), size));
    // The slots stay the only source: no text longer than its slot comes out.
    if (kx::settings.f_dir.size() > 71 || kx::settings.phone_num.size() > 21) __builtin_trap();
    return 0;
}
