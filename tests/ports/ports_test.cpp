/*
 * Checks the port prober's messages and exit codes against simulated chips, so no real hardware is
 * needed. Most tests go through one helper, which builds a simulated pair of ports from a list,
 * lets the prober write into a temporary file and hands back the text with the exit code. The list
 * names the chip at 0x2f8 first and the one at 0x3f8 second, the same order in which the prober
 * reports them, while the exit code belongs to the second. The remaining tests cover the list's
 * syntax, refused access to real ports and the built program itself.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "portprobe/probe.h"
#include "runtime/ports/ports.h"

namespace {

struct Outcome {
    std::string out;
    int code;
};

// Runs the prober on the two chips listed and collects what it printed.
Outcome probe(const std::string& chips) {
    std::string error;
    auto io = rt::ports::make_simulated(chips, &error);
    EXPECT_TRUE(io) << error;
    // EXPECT_TRUE only records the failure and goes on, so this return keeps the null pointer from
    // being dereferenced. The code -1 matches no expected result.
    if (!io) return {"", -1};
    std::FILE* f = std::tmpfile();
    int code = portprobe::probe_ports(*io, f);
    std::string text;
    // After the writing the position is at the end of the file. C also requires a repositioning
    // between writing and reading on the same stream.
    std::rewind(f);
    // The character is kept in an int so that a byte 0xFF stays distinct from EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
    std::fclose(f);
    return {text, code};
}

// The format must take exactly one unsigned value. Text beyond 127 characters would be cut.
std::string line(const char* fmt, unsigned base) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, base);
    return buf;
}

TEST(Portprobe, EachChipOnEachPort) {
    struct Case {
        const char* chip;
        // A plain function pointer is enough because the lambdas below capture nothing. The port
        // base is passed in, so one row serves both ports.
        std::string (*message)(unsigned);
        int code;
    };
    // An empty port reads the same as an 8250, with "Uart" in small letters, while "55only" gives
    // the capital form; all three share exit code 1.
    const Case cases[] = {
        {"8250", [](unsigned b) { return line("Uart at port 0x%x is a 8250.\n", b); }, 1},
        {"none", [](unsigned b) { return line("Uart at port 0x%x is a 8250.\n", b); }, 1},
        {"55only", [](unsigned b) { return line("UART at port 0x%x is a 8250.\n", b); }, 1},
        {"16450", [](unsigned b) { return line("UART at port 0x%x is a 16450.\n", b); }, 2},
        {"16550",
         [](unsigned b) {
             return line("UART at port 0x%x is a 16550.\n", b) +
                    "(NOT a 16550A, do not use the FIFO function, it's BROKEN!)\n";
         },
         3},
        {"16550A", [](unsigned b) { return line("UART at port 0x%x is a 16550A.\n", b); }, 4},
    };
    const std::string com2_16450 = "UART at port 0x2f8 is a 16450.\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        // The tested chip is second in the list, which puts it at 0x3f8, so its own code is the
        // exit code.
        Outcome on_com1 = probe(std::string("16450,") + c.chip);
        EXPECT_EQ(on_com1.out, com2_16450 + c.message(0x3f8));
        EXPECT_EQ(on_com1.code, c.code);

        // With the places swapped, the code 2 comes from the 16450 at 0x3f8, whatever the tested
        // chip is.
        Outcome on_com2 = probe(std::string(c.chip) + ",16450");
        EXPECT_EQ(on_com2.out, c.message(0x2f8) + "UART at port 0x3f8 is a 16450.\n");
        EXPECT_EQ(on_com2.code, 2);  // the exit code is COM1's
    }
}

TEST(Portprobe, FifoDrain) {
    Outcome both = probe("16550A,16550A");
    EXPECT_EQ(both.out,
              "UART at port 0x2f8 is a 16550A.\nUART at port 0x3f8 is a 16550A.\n");
    EXPECT_EQ(both.code, 4);

    // The number after the colon sets how much the simulated FIFO holds. The prober gives up after
    // 16 reads, so 5 and 16 are drained in silence, and 20 brings the warning.
    EXPECT_EQ(probe("8250,16550A:5").out,
              "Uart at port 0x2f8 is a 8250.\nUART at port 0x3f8 is a 16550A.\n");
    EXPECT_EQ(probe("8250,16550A:16").out,
              "Uart at port 0x2f8 is a 8250.\nUART at port 0x3f8 is a 16550A.\n");
    Outcome stuck = probe("16550A:20,16550A:20");
    EXPECT_EQ(stuck.out,
              "UART at port 0x2f8 is a 16550A.\n"
              "Unable to clear FIFO on UART at port 0x2f8 after 16 reads!\n"
              "UART at port 0x3f8 is a 16550A.\n"
              "Unable to clear FIFO on UART at port 0x3f8 after 16 reads!\n");
    // The warning does not change the exit code.
    EXPECT_EQ(stuck.code, 4);
}

TEST(Portprobe, ScratchRegisterRestoredAndFcrLeftAsLastWritten) {
    std::string error;
    auto io = rt::ports::make_simulated("16450,16450", &error);
    ASSERT_TRUE(io);
    // Gives the scratch register a known value, which identify must have put back when it returns.
    io->out(0x3F8 + 7, 0x3C);
    std::FILE* null = std::fopen("/dev/null", "w");
    EXPECT_EQ(portprobe::identify(*io, 0x3F8, null), portprobe::UART_16450);
    std::fclose(null);
    EXPECT_EQ(io->in(0x3F8 + 7), 0x3C);
    EXPECT_EQ(io->in(0x3F8 + 2) & 0xC0, 0);  // a 16450 shows no FIFO bits whatever the FCR
}

TEST(Portprobe, MalformedSimulation) {
    // A list needs exactly two known chips, and a count must be a non-negative number on a chip
    // that takes one, so "16450:3" is refused.
    for (const char* bad : {"", "16550A", "8250,16450,16550", "8251,8250", "16450:3,8250",
                            "16550A:x,8250", "16550A:-1,8250"}) {
        std::string error;
        EXPECT_FALSE(rt::ports::make_simulated(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    std::string error;
    EXPECT_TRUE(rt::ports::make_simulated(" 16550a:3 , None ", &error)) << error;
}

// Takes the place of the system call that grants port access and fails as it does for an ordinary
// user. The test thus has the same result under root and touches no port.
int refuse(unsigned long, unsigned long, int) {
    errno = EPERM;
    return -1;
}

TEST(Portprobe, RefusedPortAccessProbesNothing) {
    std::string error;
    auto io = rt::ports::make_real({0x2F8, 0x3F8}, &error, refuse);
    EXPECT_FALSE(io);
    EXPECT_NE(error.find("not permitted"), std::string::npos) << error;
}

// The program itself, through the variable: messages on stdout, the exit code of COM1.
TEST(Portprobe, ProgramRunsOnSimulatedChips) {
    // The shell started by popen understands the assignment before the command, so the variable is
    // set for this child only.
    std::string cmd = std::string("PORTPROBE_SIMULATE='16550,16550A' ") + PORTPROBE_BIN +
                      " 2>/dev/null";
    std::FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    for (int c; (c = std::fgetc(p)) != EOF;) out += char(c);
    // pclose returns a wait status, from which WEXITSTATUS takes the exit code.
    int status = pclose(p);
    EXPECT_EQ(out,
              "UART at port 0x2f8 is a 16550.\n"
              "(NOT a 16550A, do not use the FIFO function, it's BROKEN!)\n"
              "UART at port 0x3f8 is a 16550A.\n");
    EXPECT_EQ(WEXITSTATUS(status), 4);

    // Error output is caught as well this time, so that the complaint about the variable is found.
    cmd = std::string("PORTPROBE_SIMULATE=bogus ") + PORTPROBE_BIN + " 2>&1";
    p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    out.clear();
    for (int c; (c = std::fgetc(p)) != EOF;) out += char(c);
    status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), portprobe::kNoAccess);
    EXPECT_NE(out.find("PORTPROBE_SIMULATE"), std::string::npos) << out;
    EXPECT_EQ(out.find("is a"), std::string::npos) << out;
}

}  // namespace
