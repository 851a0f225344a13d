// Terminal key bytes to BIOS key codes. A pure function of the bytes and of whether the
// short wait after a lone Esc (kEscTimeoutMs) has passed, so it is tested by tables.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

namespace rt::term {

constexpr int kEscTimeoutMs = 50;

struct Decoded {
    std::vector<int> keys;  // in the order typed
    size_t consumed = 0;    // bytes used; the rest is the start of a key still arriving
};

// Decodes xterm, VT220 and Linux console input. When timed_out is false, an unfinished
// sequence at the end (Esc, a CSI without its final byte, part of a UTF-8 character) is left
// unconsumed so the caller can wait for more; when true, it is resolved now (a lone Esc is
// the Esc key). Unknown sequences are consumed and give no key.
Decoded decode_keys(std::string_view bytes, bool timed_out);

}  // namespace rt::term
