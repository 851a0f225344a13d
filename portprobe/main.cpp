// PORTPROBE: the UART types at COM2 and COM1. PORTPROBE_SIMULATE picks simulated chips.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "portprobe/probe.h"

// Chooses the port access, then leaves the probing and its output to probe_ports. The exit code is
// COM1's result, 0 to 4, or kNoAccess (5) when no access could be made, so a caller can tell this
// from an unknown chip.
int main() {
    std::string error;
    std::unique_ptr<rt::ports::PortIo> io;
    // A variable that is set but empty counts as not set.
    if (const char* sim = std::getenv("PORTPROBE_SIMULATE"); sim && *sim) {
        io = rt::ports::make_simulated(sim, &error);
        if (!io) {
            std::fprintf(stderr, "portprobe: PORTPROBE_SIMULATE: %s\n", error.c_str());
            return portprobe::kNoAccess;
        }
    } else {
        io = rt::ports::make_real({rt::ports::kCom2, rt::ports::kCom1}, &error);
        if (!io) {
            std::fprintf(stderr,
                         "portprobe: %s; run it as root on an x86 PC, or set PORTPROBE_SIMULATE "
                         "(e.g. PORTPROBE_SIMULATE=16550A,8250) to try it without the hardware\n",
                         error.c_str());
            return portprobe::kNoAccess;
        }
    }
    int result = portprobe::probe_ports(*io, stdout);
    std::fflush(stdout);
    return result;
}
