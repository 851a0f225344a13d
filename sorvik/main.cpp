// SORVIK: collects a drive's directories and files into two dBASE III tables.
#include <string>

#include "runtime/console/console.h"
#include "sorvik/display.h"
#include "sorvik/run.h"

int main(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    rt::set_console(sv::plain_console());
    return sv::run(tail, argc > 0 ? argv[0] : "sorvik");
}
