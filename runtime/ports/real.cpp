/*
 * Gives the port interface a backend that reads and writes x86 I/O ports directly, or, where the
 * processor or sys/io.h is not there, a stub that reports an error. Permission for the ports has
 * to be granted before the object is handed out, because inb and outb fault without it.
 */
#include <cerrno>
#include <cstring>

#include "runtime/ports/ports.h"

#if (defined(__x86_64__) || defined(__i386__)) && __has_include(<sys/io.h>)
#include <sys/io.h>
#define KX_HAVE_PORT_IO 1
#endif

namespace rt::ports {

#ifdef KX_HAVE_PORT_IO
namespace {

class RealPorts : public PortIo {
public:
    uint8_t in(uint16_t port) override { return inb(port); }
    // outb takes the value first and the port second, the reverse of this method.
    void out(uint16_t port, uint8_t value) override { outb(value, port); }
};

}  // namespace

std::unique_ptr<PortIo> make_real(const std::vector<uint16_t>& bases, std::string* error,
                                  IopermFn ioperm_fn) {
    if (!ioperm_fn) ioperm_fn = ::ioperm;
    for (uint16_t base : bases) {
        // Asks for the eight consecutive ports from base; the first refusal ends the whole setup.
        if (ioperm_fn(base, 8, 1) != 0) {
            *error = std::string("no access to the serial port registers (ioperm: ") +
                     std::strerror(errno) + ")";
            return nullptr;
        }
    }
    return std::make_unique<RealPorts>();
}
#else
std::unique_ptr<PortIo> make_real(const std::vector<uint16_t>&, std::string* error, IopermFn) {
    *error = "port I/O is not available on this processor";
    return nullptr;
}
#endif

}  // namespace rt::ports
