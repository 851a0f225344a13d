// KORVANEX: the menu shell. The terminal console restores the tty on every way out; the exit
// procedure leaves the title screen on the terminal's main screen.
#include <cstdio>
#include <exception>
#include <memory>

#include "korvanex/frame/frame.h"
#include "runtime/console/console.h"

int main(int argc, char** argv) {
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
