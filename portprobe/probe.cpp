/*
 * Tells UART chips apart by writing to their registers and looking at what reads back, and prints
 * each finding to the given stream. probe_ports runs identify on both ports and passes a 16550A on
 * to drain_fifo. The chip itself holds the state between steps, so the order of the reads and
 * writes matters.
 */
#include "portprobe/probe.h"

namespace portprobe {

namespace {
// Offset 2 is two registers: a write reaches the FIFO control, a read gives the interrupt
// identification.
constexpr int kRbr = 0, kFcr = 2, kIir = 2, kLsr = 5, kScratch = 7;
}

int identify(rt::ports::PortIo& io, uint16_t base, std::FILE* out) {
    const uint8_t kept = io.in(base + kScratch);
    io.out(base + kScratch, 0x55);
    if (io.in(base + kScratch) != 0x55) {
        std::fprintf(out, "Uart at port 0x%0x is a 8250.\n", base);
        return UART_8250;
    }
    io.out(base + kScratch, 0xAA);
    if (io.in(base + kScratch) != 0xAA) {
        std::fprintf(out, "UART at port 0x%0x is a 8250.\n", base);
        return UART_8250;
    }
    // The scratch register gets its old value back once both patterns have been read back
    // correctly.
    io.out(base + kScratch, kept);

    io.out(base + kFcr, 0x00);
    if (io.in(base + kIir) & 0xC0) {
        std::fprintf(out, "Unknown UART at port 0x%0x.\n", base);
        std::fprintf(out, "(Bits 6 and 7 of the IIR are not ZERO with the FIFO disabled.\n");
        return UNKNOWN;
    }
    io.out(base + kFcr, 0x01);
    if (!(io.in(base + kIir) & 0x40)) {
        std::fprintf(out, "UART at port 0x%0x is a 16450.\n", base);
        return UART_16450;
    }
    if (!(io.in(base + kIir) & 0x80)) {
        std::fprintf(out, "UART at port 0x%0x is a 16550.\n", base);
        std::fprintf(out, "(NOT a 16550A, do not use the FIFO function, it's BROKEN!)\n");
        return UART_16550;
    }
    std::fprintf(out, "UART at port 0x%0x is a 16550A.\n", base);
    return UART_16550A;
}

void drain_fifo(rt::ports::PortIo& io, uint16_t base, std::FILE* out) {
    io.out(base + kFcr, 0x01);
    if ((io.in(base + kIir) & 0xC0) != 0xC0) {
        std::fprintf(out, "Port 0x%0x does not appear to be an 16550 UART.\n", base);
        return;
    }
    // The FIFO stays switched off on return.
    io.out(base + kFcr, 0x00);
    // The FIFO holds 16 bytes, which bounds the loop even if data keeps arriving; bit 0 of the
    // line status means a byte is waiting.
    for (int i = 0; i < 16; ++i) {
        if (!(io.in(base + kLsr) & 0x01)) return;
        (void)io.in(base + kRbr);
    }
    if (io.in(base + kLsr) & 0x01)
        std::fprintf(out, "Unable to clear FIFO on UART at port 0x%0x after 16 reads!\n", base);
}

int probe_ports(rt::ports::PortIo& io, std::FILE* out) {
    int result = UNKNOWN;
    for (uint16_t base : {rt::ports::kCom2, rt::ports::kCom1}) {
        result = identify(io, base, out);
        if (result == UART_16550A) drain_fifo(io, base, out);
    }
    return result;
}

}  // namespace portprobe
