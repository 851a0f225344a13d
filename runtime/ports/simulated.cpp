/*
 * Plays two serial chips in memory, so that code probing ports through PortIo can run without
 * hardware. A text naming two chips is parsed into one Uart each, kept in a map by base port.
 * Reads and writes are then split into a base, which picks the Uart, and a register number from 0
 * to 7, which picks its behaviour. Ports that belong to no Uart read as 0xFF and ignore writes.
 */
#include <cctype>
#include <cstdlib>
#include <map>

#include "runtime/ports/ports.h"

namespace rt::ports {
namespace {

enum class Kind { Chip8250, Chip16450, Chip16550, Chip16550A, None, ScratchOnly55 };

// One UART as the probe sees it at the registers it uses.
struct Uart {
    Kind kind = Kind::None;
    long pending = 0;       // bytes the line keeps delivering
    uint8_t scratch = 0;
    bool fifo_on = false;

    uint8_t read(int reg) {
        if (kind == Kind::None) return 0xFF;  // nothing drives the bus
        switch (reg) {
        case 0:  // receive buffer
            // Each read uses up one waiting byte, so the data-ready bit of register 5 goes out
            // once pending reaches 0.
            if (pending > 0) { --pending; return 0x41; }
            return 0x00;
        case 2: {  // interrupt identification: bit 0 set means nothing pending
            uint8_t iir = 0x01;
            if (fifo_on && kind == Kind::Chip16550) iir |= 0x40;  // FIFO present, not usable
            // With the FIFO switched on through register 2, a 16550A answers 0xC1, a 16550 answers
            // 0x41 and the other chips stay at 0x01.
            if (fifo_on && kind == Kind::Chip16550A) iir |= 0xC0;
            return iir;
        }
        case 5:  // line status: transmitter empty, data ready while bytes wait
            return uint8_t(0x60 | (pending > 0 ? 0x01 : 0x00));
        case 7:
            // The inverse can never equal what was written: after 0x55 the probe reads 0xAA.
            if (kind == Kind::Chip8250) return uint8_t(~scratch);  // no scratch register
            return scratch;
        default:
            return 0x00;
        }
    }

    void write(int reg, uint8_t v) {
        if (kind == Kind::None) return;
        if (reg == 2) fifo_on = (v & 0x01) != 0;
        if (reg == 7) {
            // Other values are dropped and the old content stays, which is 0 until the first 0x55
            // arrives.
            if (kind == Kind::ScratchOnly55 && v != 0x55) return;  // a stuck bit keeps 0x55
            scratch = v;
        }
    }
};

class SimulatedPorts : public PortIo {
public:
    std::map<uint16_t, Uart> uarts;

    uint8_t in(uint16_t port) override {
        Uart* u = find(port);
        return u ? u->read(port & 7) : 0xFF;
    }
    void out(uint16_t port, uint8_t value) override {
        if (Uart* u = find(port)) u->write(port & 7, value);
    }

private:
    Uart* find(uint16_t port) {
        // Clearing the low three bits gives the base, 0x2FD becoming 0x2F8, so a map key must be a
        // multiple of 8 to be found.
        auto it = uarts.find(uint16_t(port & ~7u));
        return it == uarts.end() ? nullptr : &it->second;
    }
};

std::string upper(std::string s) {
    // toupper is undefined for negative values, which a plain char above 127 can be; hence the
    // cast.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Fills u from a text such as "16550A:3", in any letter case and with blanks around it. On failure
// u may already have its kind set, so the caller has to discard it.
bool parse_chip(std::string text, Uart& u, std::string* error) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::string name = upper(text);
    std::string count;
    if (auto colon = name.find(':'); colon != std::string::npos) {
        count = name.substr(colon + 1);
        name = name.substr(0, colon);
    }
    static const std::map<std::string, Kind> kinds = {
        {"8250", Kind::Chip8250},   {"16450", Kind::Chip16450}, {"16550", Kind::Chip16550},
        {"16550A", Kind::Chip16550A}, {"NONE", Kind::None},     {"55ONLY", Kind::ScratchOnly55}};
    auto k = kinds.find(name);
    if (k == kinds.end()) {
        *error = "unknown chip \"" + text + "\" (use 8250, 16450, 16550, 16550A, none or 55only)";
        return false;
    }
    u.kind = k->second;
    // The second test catches "16550A:", where the count is empty but a colon was given; it is
    // then refused as a bad count instead of passing as no count.
    if (!count.empty() || text.find(':') != std::string::npos) {
        if (u.kind != Kind::Chip16550A) {
            *error = "only a 16550A takes a count of waiting bytes (\"" + text + "\")";
            return false;
        }
        char* end = nullptr;
        long n = std::strtol(count.c_str(), &end, 10);
        if (count.empty() || *end != '\0' || n < 0) {
            *error = "bad count of waiting bytes in \"" + text + "\"";
            return false;
        }
        u.pending = n;
    }
    return true;
}

}  // namespace

std::unique_ptr<PortIo> make_simulated(const std::string& chips, std::string* error) {
    auto comma = chips.find(',');
    // Exactly one comma is accepted: none, or a second one, is an error.
    if (comma == std::string::npos || chips.find(',', comma + 1) != std::string::npos) {
        *error = "PORTPROBE_SIMULATE needs two chips, COM2's and COM1's, such as \"16550A,8250\"";
        return nullptr;
    }
    auto ports = std::make_unique<SimulatedPorts>();
    // COM2 comes first in the text. Indexing creates the map entry, and parse_chip fills it in
    // place.
    if (!parse_chip(chips.substr(0, comma), ports->uarts[kCom2], error)) return nullptr;
    if (!parse_chip(chips.substr(comma + 1), ports->uarts[kCom1], error)) return nullptr;
    return ports;
}

}  // namespace rt::ports
