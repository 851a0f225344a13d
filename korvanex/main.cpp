// KORVANEX: the menu shell. The terminal console restores the tty on every way out; the exit
// procedure leaves the title screen on the terminal's main screen.
#include <cstdio>
#include <exception>
#include <memory>

#include <unistd.h>

#include "korvanex/frame/frame.h"
#include "runtime/console/console.h"

int main(int argc, char** argv) {
    // A full-screen program: without a terminal there is nothing to draw on or read keys from.
    if (!::isatty(STDIN_FILENO) || !rt::stdout_is_terminal()) {
        std::fprintf(stderr, "korvanex: needs a terminal of at least 80 x 25 to run in\n");
        return 1;
    }
    rt::set_console(rt::make_terminal_console(true));
    try {
        return kx::main_program(argc, argv);
    } catch (const std::exception& e) {
        // Give the tty back before the message, so that it can be read.
        rt::set_console(std::make_unique<rt::HeadlessConsole>());
        std::fprintf(stderr, "korvanex: %s\n", e.what());
        return 1;
    }
}
