/*
 * Moves paths between the tables and text files, one to a line. An export collects the non-empty
 * keys and then writes them; the import cuts a path out of each line and appends it to the file
 * list. Both need their table open already, and both end the run through cannot_open when the text
 * file does not open.
 */
#include "sorvik/transfer.h"

#include <cstdio>
#include <vector>

#include "runtime/screen/screen.h"
#include "runtime/textfile/textfile.h"
#include "shared/msgbox.h"
#include "shared/strings.h"
#include "sorvik/display.h"
#include "sorvik/run.h"

namespace sv {
namespace {

// Leaves by throwing, so callers need no return after it; run() catches the Exit and closes the
// tables.
[[noreturn]] void cannot_open(const std::string& name) {
    if (full_screen()) rt::screen().clear_screen();
    out_newline();
    out(name);
    message(std::string("Unable to open ") + "the specified file.  " + kx::kPressEscQuit);
    throw Exit{15};
}

}  // namespace

void export_list(Db db, const std::string& name, bool fresh) {
    std::vector<std::string> lines;
    // The keys are gathered before the file is opened, so a table that fails here leaves the old
    // text file untouched.
    for_each_key(db, [&](const std::string& text) {
        if (!text.empty()) lines.push_back(text);
    });
    if (fresh) {
        // A new export replaces the old one whole, through a temporary file.
        if (!rt::write_text_lines(name, lines)) cannot_open(name);
        return;
    }
    rt::TextWriter w;
    if (!w.open(name, true)) cannot_open(name);
    for (const std::string& l : lines) w.write_line(l);
    // The result of close() stands for all the writes above, which are not tested singly.
    if (!w.close()) throw Fatal("Write error on " + name);
}

std::string import_path(const std::string& raw) {
    std::string line = kx::trim(raw.substr(0, 100));
    size_t colon = line.find(':');
    if (colon == std::string::npos) return {};
    std::string path;
    // A line that starts with a drive is taken whole, with its blanks dropped: "c:\my file.txt"
    // gives "C:\MYFILE.TXT".
    if (line.size() >= 2 && line[1] == ':') {
        for (char c : line)
            if (c != ' ' && c != '\t') path += c;
        path = kx::upper(path);
    } else {
        // Otherwise the path runs from the letter before the first colon to the next blank: "see
        // d:\a.txt 12" gives "D:\A.TXT".
        path = kx::upper(line.substr(colon == 0 ? 0 : colon - 1));
        size_t blank = path.find(' ');
        if (blank != std::string::npos) path.resize(blank);
    }
    return path.substr(0, kPathWidth);
}

void import_list(const std::string& name, bool quiet, bool show_files) {
    rt::TextReader r;
    if (!r.open(name, {rt::CtrlZ::AfterLineEnd, 255})) cannot_open(name);
    long counter = 0;
    std::string line;
    while (r.next(line)) {
        // Blank lines count too, so the number in the message below is the line's place in the
        // file.
        ++counter;
        std::string path = import_path(line);
        if (!path.empty()) {
            append_import(path);
            if (show_files) {
                out_newline();
                out(path);
            }
        } else if (!quiet && !kx::trim(line.substr(0, 100)).empty()) {
            char num[32];
            std::snprintf(num, sizeof num, "%10ld", counter);
            out_newline();
            out(std::string("Missing drive specifier in input file line ") + num);
        }
    }
    r.close();
}

}  // namespace sv
