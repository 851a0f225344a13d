// The instruction-line interpreter over any line. The headless console answers the
// unknown-keyword key wait at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "korvanex/frame/ini.h"
#include "korvanex/frame/settings.h"
#include "runtime/console/console.h"
#include "runtime/screen/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rt::set_console(std::make_unique<rt::HeadlessConsole>());
    rt::screen().reset();
    kx::reset_settings();
    std::string input(reinterpret_cast<const char*>(data), size);
    // Each CR-separated piece is one line, as the reader hands them over (at most 255).
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\r', start);
        if (end == std::string::npos) end = input.size();
        kx::ini_interpret(input.substr(start, std::min<size_t>(end - start, 255)));
        start = end + 1;
    }
    return 0;
}
