/*
 * Carries out one whole run: it parses the command tail, opens the two tables, fills them by a
 * walk or an import, then lists, edits, exports or empties them as the options ask. run() is the
 * outer layer: it records the starting drive and directory, calls run_steps and turns whatever is
 * thrown into an exit code. The options and the starting place sit in one static RunState that the
 * helpers reach through state(). The listing, editing and emptying steps need their table opened
 * first, and the end of a run closes the tables before it erases their indexes.
 */
#include "sorvik/run.h"

#include <exception>

#include "runtime/dosfs/dosfs.h"
#include "runtime/dbf/dbf.h"
#include "runtime/recedit/recedit.h"
#include "runtime/screen/screen.h"
#include "shared/colours.h"
#include "shared/msgbox.h"
#include "shared/strings.h"
#include "sorvik/display.h"
#include "sorvik/options.h"
#include "sorvik/tables.h"
#include "sorvik/transfer.h"
#include "sorvik/walk.h"

namespace sv {
namespace {

struct RunState {
    // Drives count from 0 for A, so 2 is C.
    int original_drive = 2;
    std::string original_dir = "\\";
    std::string line;
    Options opt;
};

RunState& state() {
    static RunState s;
    return s;
}

const char* const kUsage[] = {
    "Usage is  SORVIK [-SF -SD -DD -QQ -PATH *.EXE, '-IMPORT file', *.C, -H?]",
    "-SF  to show file names",
    "-SD  to show directory names",
    "-DD  to display the directory names after processing",
    "-DATE06/15/94 to collect files dated since the given date.",
    "-DIR to collect directory names in Directry.dbf",
    "-ADD to add to previously existing entries in the database.",
    " The default is to remove pre-existing names.",
    "-PATH to restrict the search to the current PATH.",
    "-LOCAL to restrict the search to the current DIRECTORY.",
    "-QQ  to quiet or disable display of the version and date compiled",
    "-IMPORT file_name  to import directly from the 'file_name' text file.",
    "-EF to EDIT the filelist.dbf  -ED to EDIT the directry.dbf",
    "-XF[N] -XD[N] to eXport a [New] 'FILELIST' or 'DIRECTRY' text file.",
    "-Z  to Zap or empty the .dbf files.",
    nullptr,  // one empty row
    " The default is to collect directory names in Directry.dbf",
    " When requested file names are collected in Filelist.dbf",
    " 'SORVIK  *.exe'  collects all the .EXE files on the drive",
    " Use COMEXE to collect all the .COM and .EXE files on the drive",
};

const std::string kVersionLine =
    std::string("       SORVIK   Version ") + "2.8" + "   Compiled " + "August 19, 1994";

void banner() {
    out_newline();
    out_newline();
    out(kVersionLine);
    out_newline();
    out(std::string("       ") + kNotice);
    out_newline();
}

// Draws the help through moment; when that returns false, the same lines go out as plain text.
void usage() {
    bool drawn = moment([] {
        rt::Screen& s = rt::screen();
        s.set_standard(0x2F);
        s.clear_screen();
        int row = 0;
        // A null entry still uses up a row, which leaves the blank line in the middle of the help.
        for (const char* line : kUsage) {
            if (line) s.write_at(7, row, line);
            ++row;
        }
        s.newline();
        s.newline();
        s.write(kVersionLine);
        s.newline();
        s.write(std::string("       ") + kNotice);
        s.newline();
        s.cursor_on();
    });
    if (drawn) return;
    // As on the screen: the banner's first new line ends the last usage line.
    bool first = true;
    for (const char* line : kUsage) {
        if (!first) out_newline();
        first = false;
        if (line) out(std::string("       ") + line);
    }
    banner();
}

// Drive 2 with directory "\DOS" becomes "C:\DOS". A failed change only shows a message and the run
// goes on from the directory it is in.
void return_to_original() {
    RunState& r = state();
    rt::dos::select_drive(r.original_drive);
    std::string dir = std::string(1, static_cast<char>('A' + r.original_drive)) + ":" +
                      r.original_dir;
    if (!rt::dos::change_dir(dir))
        message(std::string("Unable to change ") + " to original directory.  " + kx::kTapEsc);
}

// Lines for the listing and the editor when there is no terminal to draw them on.
void plain_listing(Db db) {
    rt::list_records_plain(table(db), [](const std::string& line) {
        out(line);
        out_newline();
    });
}

void list_table(Db db) {
    table(db).go_top();
    if (!moment([db] { rt::list_records(table(db)); })) plain_listing(db);
}

// With no screen to edit on, the records are printed instead and nothing changes.
void edit_table(Db db) {
    table(db).go_top();
    bool edited = moment([db] {
        rt::edit_records(table(db));
        rt::screen().clear_screen();
    });
    if (!edited) plain_listing(db);
}

void erase_indexes() {
    for (const char* name : {"DIRLIST.FDX", "filesndx.FDX"})
        if (rt::dos::file_exists(name)) rt::dos::erase(name);
}

// The indexes are transient: whichever way the run ends, none is left in the current
// directory.
void finish() {
    // The tables go first, so no open table still uses an index when its file is erased.
    close_tables();
    erase_indexes();
}

// Called from inside run's catch handlers, so a second failure while closing must not leave this
// function; the indexes are erased all the same.
void fatal(const std::string& text) {
    try {
        close_tables();
    } catch (...) {
        // The table is past saving; the message below says so.
    }
    erase_indexes();
    out_finish();
    err_line("");
    err_line(" Fatal Error:  " + text);
    err_line("");
    err_line(" Sorry about that.  Please consider reporting the problem to technical support");
    rt::screen().cursor_on();
}

std::string program_dir(const char* argv0) {
    std::string prog = rt::dos::program_path(argv0);
    // "C:\UTIL\SORVIK.EXE" gives "C:\UTIL\". Without a backslash rfind returns npos, npos + 1
    // wraps to 0 and the result is empty.
    return prog.substr(0, prog.rfind('\\') + 1);
}

// Steps 4 to 17; returns the exit code.
int run_steps(const char* argv0) {
    RunState& r = state();
    Options& o = r.opt;
    // Read once, so that the option parser and the walk's age test count from the same day.
    rt::DosDate today = rt::today();
    o = parse_command_line(r.line, today);
    // Help leaves before a table is opened, so there is nothing to close.
    if (o.help) {
        usage();
        rt::screen().cursor_on();
        return 10;
    }
    if (!o.quiet) banner();

    WalkState& w = walk_state();
    // The walk state is static and outlives a run, so it is reset before the options are copied
    // in.
    w = WalkState{};
    w.show_dirs = o.sd;
    w.show_files = o.sf;
    // Either option makes the walk take its directories from path_list instead of descending;
    // local also keeps it from changing to the root and listing it.
    w.path_mode = o.path || o.local;
    w.local = o.local;
    w.date_limit = o.date_limit;
    w.today = today;
    w.path_list = o.path_list;

    std::string home = program_dir(argv0);
    open_table(Db::Dirs, home);
    // A short command line makes editing the whole run. It returns before the tables are emptied,
    // so the records of earlier runs are there to edit; otherwise the editor opens after the walk.
    if (o.ed && o.line_len < 4) {
        if (record_count(Db::Dirs) > 0) {
            edit_table(Db::Dirs);
        } else {
            out_newline();
            out("Its empty");
        }
        finish();
        return 0;
    }
    open_table(Db::Files, home);
    if (o.ef && o.line_len < 4) {
        if (record_count(Db::Files) > 0) {
            edit_table(Db::Files);
        } else {
            out_newline();
            out("Its empty.");
        }
        finish();
        return 0;
    }
    // This must come before the walk, because add_file passes over a path the table already holds.
    if (!o.add) empty_table(Db::Files);
    // The walk decides whether a directory is new by looking it up, so the list starts empty
    // on every run, -ADD or not.
    empty_table(Db::Dirs);

    std::string pattern = o.pattern;
    // On drive 2 the default is "C:\*.*".
    if (pattern.empty())
        pattern = std::string(1, static_cast<char>('A' + rt::dos::current_drive())) + ":\\*.*";
    // "D:\*.EXE" selects drive 3. Subtracting 'A' counts on the capital letters run() made of the
    // tail.
    if (pattern.substr(0, 2).find(':') != std::string::npos)
        rt::dos::select_drive(pattern[0] - 'A');

    // The walk ends wherever it last changed to, hence the return right after it. An import
    // without a file name does neither.
    if (!o.import) {
        walk(pattern);
        return_to_original();
    } else if (!o.import_name.empty()) {
        import_list(o.import_name, o.quiet, o.sf);
    }

    if (o.dd) {
        // Every record is listed, a single one too.
        if (record_count(Db::Files) > 0) list_table(Db::Files);
        list_table(Db::Dirs);
    }
    rt::screen().cursor_on();
    if (o.ef) edit_table(Db::Files);
    if (o.ed) edit_table(Db::Dirs);

    if (o.xf) {
        // The export name has no path and lands in the current directory, and after an import the
        // pattern's drive may still be selected.
        return_to_original();
        export_list(Db::Files, "FILELIST", o.xfn);
    }
    if (o.xd) {
        return_to_original();
        export_list(Db::Dirs, "DIRECTRY", o.xdn);
    }
    // Emptied last, so the listings, edits and exports above still see the records.
    if (o.zap) {
        empty_table(Db::Dirs);
        empty_table(Db::Files);
    }
    finish();
    return 0;
}

}  // namespace

int run(const std::string& tail, const char* argv0) {
    RunState& r = state();
    r = RunState{};
    rt::screen().set_standard(0x1F);
    // The colour table is never filled here; the message box frame takes the usual warning
    // colour.
    kx::colour_table[kx::C_WARNINGS] = 0x4F;
    // Both are read before run_steps, which may change drive and directory.
    r.original_drive = rt::dos::current_drive();
    r.original_dir = rt::dos::current_dir(r.original_drive);
    r.line = kx::upper(kx::trim(tail));
    int code = 0;
    try {
        code = run_steps(argv0);
    } catch (const Exit& e) {
        try {
            finish();
        } catch (...) {
        }
        code = e.code;
    } catch (const std::exception& e) {
        fatal(e.what());
        code = 99;
    } catch (...) {
        fatal("Unknown error");
        code = 99;
    }
    out_finish();
    return code;
}

}  // namespace sv
