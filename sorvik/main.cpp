// SORVIK: collects a drive's directories and files into two dBASE III tables.
#include <csignal>
#include <string>

#include "runtime/console/console.h"
#include "sorvik/display.h"
#include "sorvik/run.h"

int main(int argc, char** argv) {
    // A reader that stops early (sorvik -SF | head) must not kill the walk halfway: the tables
    // and the clean-up of the index files matter more than lines nobody reads.
    std::signal(SIGPIPE, SIG_IGN);
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    rt::set_console(sv::plain_console());
    return sv::run(tail, argc > 0 ? argv[0] : "sorvik");
}
