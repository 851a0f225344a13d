// Tells the UART type at a serial port's base address by its scratch register and FIFO bits.
#pragma once
#include <cstdio>

#include "runtime/ports/ports.h"

namespace portprobe {

enum Result { UNKNOWN = 0, UART_8250 = 1, UART_16450 = 2, UART_16550 = 3, UART_16550A = 4 };

int identify(rt::ports::PortIo& io, uint16_t base, std::FILE* out);
void drain_fifo(rt::ports::PortIo& io, uint16_t base, std::FILE* out);
// COM2, then COM1; gives COM1's result.
int probe_ports(rt::ports::PortIo& io, std::FILE* out);

// Exit code when the registers cannot be reached (no chip was probed).
inline constexpr int kNoAccess = 5;

}  // namespace portprobe
