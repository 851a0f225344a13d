// Running other programs: the run operation with the configuration around it, swap-and-run,
// the guarded run and the typed-command exit.
#include <cstdlib>
#include <string>

#include "korvanex/dos/dos.h"
#include "korvanex/dos/dos_internal.h"
#include "korvanex/frame/config.h"
#include "korvanex/frame/settings.h"
#include "runtime/dosfs/dosfs.h"
#include "runtime/fields/fields.h"
#include "runtime/keys/keys.h"
#include "runtime/run/run.h"
#include "runtime/screen/screen.h"
#include "shared/colours.h"
#include "shared/msgbox.h"
#include "shared/strings.h"

namespace kx {

namespace {

struct RunModule {
    FreeSpaceProbe free_space;
    uint64_t swap_space_required = 0;
};
RunModule run_state;

// Every run starts the interpreter found beside the program file first.
int platform_run(const std::string& line, int swap) {
    rt::set_program_file(settings.program_file);
    return rt::run(cut255(line), swap);
}

uint64_t free_space_on(int drive) {
    if (run_state.free_space) return run_state.free_space(drive);
    return rt::dos::free_space(drive);
}

std::string kilobytes(uint64_t bytes) { return std::to_string(bytes / 1024); }

// The guarded run's check before swapping: true when the command may run swapped.
bool enough_space_to_swap(const std::string& line, bool& ran) {
    const uint64_t required = run_state.swap_space_required;
    if (free_space_on(rt::dos::current_drive()) >= required) return true;

    rt::Screen& s = rt::screen();
    s.push_screen();
    const uint8_t old = s.standard();
    s.framed_window(9, 0, 15, 79, rt::kSingleLine, " ", colour(C_WARNINGS), colour(C_WARNINGS), 0);
    set_colour(C_WARNINGS);
    s.bell();
    s.write_at(15, 9, kilobytes(free_space_on(rt::dos::current_drive())) + " " + "K disk space free ");
    s.write_at(50, 9, kilobytes(rt::dos::free_memory()) + " " + "K RAM free ");
    s.write_at(10, 10, "Insufficient disk space available to swap out. ");
    s.write_at(10, 11, "You have three choices: [C] Cancel.   [R] Run without swapping.");
    s.write_at(10, 12, "[D] DOS escape to backup or erase files to create space.");
    s.write_at(10, 13, "Please choose one [CRD] ");
    std::string answer = "D";
    int key = rt::read_field(answer, 1, "!");
    answer = key == rt::K_ESC ? "C" : trim(answer);
    if (answer.empty()) answer = "D";
    s.set_standard(old);
    if (answer == "D") {
        s.clear_screen();
        s.write("Type EXIT to return ");
        platform_run("COMMAND", 0);
        if (free_space_on(rt::dos::current_drive()) > required) {
            platform_run(line, 1);
            ran = true;
        }
    } else if (answer == "R") {
        s.write("Running ");
        s.write(line);
        platform_run(line, 0);
        ran = true;
    }
    s.pop();
    return false;
}

}  // namespace

void set_free_space_probe(FreeSpaceProbe probe) { run_state.free_space = std::move(probe); }
void set_swap_space_required(uint64_t bytes) { run_state.swap_space_required = bytes; }
uint64_t dos_free_space(int drive) { return free_space_on(drive); }

int run_command(const std::string& line, int swap) {
    // The program may be written out to disk meanwhile: its working state goes to the
    // configuration file first and comes back from it after.
    if (swap == 1) cfg_save();
    int code = platform_run(line, swap);
    if (swap == 1) cfg_load();
    return code;
}

void swap_and_run(const std::string& line) {
    cfg_save();
    rt::Screen& s = rt::screen();
    s.push_screen();
    const uint8_t old = s.standard();
    set_colour(C_OTHERS);
    s.clear_screen();
    s.write(cut255("Swapping to disk to run " + line + "  Please wait."));
    s.newline();
    std::string cmd = line;
    if (contains(cmd, ".BAT")) cmd = join("command /c ", cmd);
    platform_run(cmd, 1);
    s.write_at(0, 24, " Press any key.  Or wait 10 seconds. ...");
    rt::wait_key(10);
    s.pop();
    s.set_standard(old);
    cfg_load();
}

void guarded_run(const std::string& line) {
    std::string cmd = rtrim(line);
    bool wait = false;
    if (cmd.size() >= 4 && upper(cmd.substr(cmd.size() - 4)) == "WAIT") {
        wait = true;
        cmd.erase(cmd.size() - 4);
    }
    if (cmd.size() >= 4 && upper(cmd.substr(cmd.size() - 4)) == ".BAT")
        cmd = cut255("command.com /c " + cmd + " ");
    else
        cmd = cut255(" " + cmd + " ");

    // The platform's interrupt hooks would come out here; a host process has none to lend.
    bool ran = false;
    if (enough_space_to_swap(cmd, ran)) {
        platform_run(cmd, 1);
        ran = true;
    }
    if (ran && rt::last_run_exit_code() != 0)
        message_box("Error code " + std::to_string(rt::last_run_exit_code()) + " running program.  " +
                    kTapEsc);
    if (wait) {
        rt::screen().set_cursor(79, 23);
        rt::press_any_key();
    }
}

std::string typed_command_text(const std::string& text) {
    // Fifteen keystrokes: the Enter takes the last one.
    constexpr size_t kKeystrokes = 15;
    return text.substr(0, kKeystrokes - 1);
}

void typed_command_exit(const std::string& text) {
    rt::set_program_file(settings.program_file);
    rt::screen().cursor_on();
    rt::exec_typed_command(typed_command_text(text));
    // The interpreter could not be started: the program still ends as it would have.
    std::exit(0);
}

}  // namespace kx
