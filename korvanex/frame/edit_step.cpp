// "Edit" in the File menu: one file picked from the current directory, the user's editor on it.
#include "korvanex/frame/edit_step.h"

#include <string>

#include "korvanex/dos/dos.h"
#include "korvanex/frame/ini.h"
#include "korvanex/frame/settings.h"
#include "korvanex/selection/filepick.h"
#include "runtime/screen/screen.h"
#include "shared/strings.h"

namespace kx {

void edit_step() {
    rt::Screen& s = rt::screen();
    s.push_screen();
    std::string name = upper(pick_one_file("*.*"));
    if (name == "NONE") {
        s.pop();
        return;
    }
    if (!trim(settings.editor_name).empty() && !name.empty()) {
        // The name goes as a path in the current directory, so that the interpreter hands the
        // editor the host file; a bare upper-case name would make a host editor open a new,
        // empty case twin of the file instead.
        std::string cmd = join(join(settings.editor_name, " .\\"), name);
        // run_command saves the configuration before and loads it after the swapped run.
        run_command(cmd, 1);
        // Editing the instruction file takes effect at once.
        std::string ini = trim(settings.local_ini_filename);
        if (!ini.empty() && contains(cmd, ini) && ini_read(ini) == 0) s.bell();
    }
    s.pop();
}

}  // namespace kx
