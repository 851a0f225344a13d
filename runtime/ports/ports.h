// UART register access: the machine's own I/O ports, or simulated chips for trying the
// probe without the hardware (and for tests, which must never touch real ports).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rt::ports {

class PortIo {
public:
    virtual ~PortIo() = default;
    virtual uint8_t in(uint16_t port) = 0;
    virtual void out(uint16_t port, uint8_t value) = 0;
};

// Base addresses of the serial ports the probe looks at.
inline constexpr uint16_t kCom1 = 0x3F8;
inline constexpr uint16_t kCom2 = 0x2F8;

// Simulated chips from a text such as "16550A:20,8250": COM2's chip first, COM1's second.
// Each is 8250, 16450, 16550, 16550A or none; 55only is a scratch register that keeps 0x55
// but not 0xAA; "16550A:N" has N bytes waiting at the receive buffer. Null and a message in
// *error for a malformed text.
std::unique_ptr<PortIo> make_simulated(const std::string& chips, std::string* error);

// The real registers through ioperm/inb/outb (x86 Linux, root). The permission call can be
// replaced so that the refusal path can be exercised without touching the hardware.
using IopermFn = int (*)(unsigned long from, unsigned long num, int turn_on);
std::unique_ptr<PortIo> make_real(const std::vector<uint16_t>& bases, std::string* error,
                                  IopermFn ioperm_fn = nullptr);

}  // namespace rt::ports
