// make_helpdb SOURCE OUTDIR: builds the help database MIRDALUS.DBF / MIRDALUS.DBT in OUTDIR
// from the readable help source (see help_texts.txt for its form).
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "korvanex/frame/settings.h"
#include "korvanex/help/help_internal.h"
#include "runtime/dbf/dbf.h"
#include "runtime/screen/screen.h"

namespace {

// One help block as read: set holds the "name = value" pairs before "---", text the lines after
// it. The values stay strings until write_entry checks them.
struct Entry {
    int id = 0;
    int line = 0;  // where the block starts, for messages
    std::map<std::string, std::string> set;
    std::vector<std::string> text;
};

std::string strip(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Always returns false, so a caller can report and give up in one return statement.
bool fail(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "make_helpdb: %s: %s\n", where.c_str(), what.c_str());
    return false;
}

// Appends the blocks of the source to out. Before "---" lines are stripped and blank or "#" lines
// skipped; after it they are kept as they stand, so a text may contain both.
bool parse(std::istream& in, const std::string& src, std::vector<Entry>& out) {
    std::string line;
    int n = 0;
    bool in_text = false;
    while (std::getline(in, line)) {
        ++n;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Tested before the text branch, because a new "@entry" is the only thing that ends the
        // text of the block before it.
        if (line.rfind("@entry", 0) == 0) {
            Entry e;
            e.line = n;
            try {
                // stoi skips leading blanks and stops at the first character that is not a digit;
                // it throws when there is no number or it does not fit an int.
                e.id = std::stoi(line.substr(6));
            } catch (...) {
                return fail(src + ":" + std::to_string(n), "no id after @entry");
            }
            out.push_back(e);
            in_text = false;
            continue;
        }
        if (in_text) {
            // 8 is the length of the marker. Only the first one in a line is replaced, and the
            // width check in write_entry measures the line after the replacement.
            size_t pos = line.find("@NOTICE@");
            if (pos != std::string::npos) line.replace(pos, 8, kx::kNoticeLine);
            out.back().text.push_back(line);
            continue;
        }
        std::string t = strip(line);
        if (t.empty() || t[0] == '#') continue;
        if (out.empty()) return fail(src + ":" + std::to_string(n), "text before the first @entry");
        if (t == "---") {
            in_text = true;
            continue;
        }
        size_t eq = t.find('=');
        if (eq == std::string::npos) return fail(src + ":" + std::to_string(n), "expected name = value");
        // The split is at the first "=", so a value may contain more of them. A name given twice
        // keeps its last value.
        out.back().set[strip(t.substr(0, eq))] = strip(t.substr(eq + 1));
    }
    // Blank lines that merely separate a text from the next "@entry" would otherwise count as rows
    // of the window.
    for (Entry& e : out)
        while (!e.text.empty() && strip(e.text.back()).empty()) e.text.pop_back();
    return true;
}

// Reading stops at the first thing that is not a number: "1 2 x 4" gives two numbers, and the
// count checks in write_entry then refuse it.
std::vector<int> numbers(const std::string& s) {
    std::vector<int> v;
    std::istringstream in(s);
    int x;
    while (in >> x) v.push_back(x);
    return v;
}

// All checks come before append_blank, so a refused entry adds no record to the table.
bool write_entry(rt::dbf::Table& t, const Entry& e, const std::string& where) {
    auto get = [&](const char* k) {
        auto it = e.set.find(k);
        return it == e.set.end() ? std::string() : it->second;
    };
    std::vector<int> win = numbers(get("window"));
    std::vector<int> col = numbers(get("colours"));
    std::vector<int> sh = numbers(get("shadow"));
    if (win.size() != 4) return fail(where, "window needs four numbers");
    if (col.size() != 2) return fail(where, "colours needs two numbers");
    if (sh.size() != 1) return fail(where, "shadow needs one number");
    kx::help::Rect r{win[0], win[1], win[2], win[3]};
    // The check gets a copy, so the record stores the numbers as the source gives them.
    kx::help::Rect checked = r;
    if (kx::help::normalise_rect(checked)) return fail(where, "the window is out of range");
    for (int c : col)
        if (c < 0 || c > 125) return fail(where, "colours run from 0 to 125");
    std::string mode = get("mode").empty() ? "E" : get("mode");
    std::string title = get("title");
    if (title.size() > 25) return fail(where, "the title is longer than 25 characters");
    std::string border = kx::help::frame_chars(get("border").empty() ? "double" : get("border"));

    // An entry without a mode counts as "E" and is therefore measured too; only mode B may hold
    // more text than its window shows.
    if (mode != "B" && mode != "b") {
        // Shown without scrolling: the whole text must be inside the window.
        int rows = r.lrow - r.urow - 1 - (sh[0] > 0 ? 1 : 0);
        // The frame takes a column on each side and a shadow one more: lcol 10 and rcol 50 leave
        // 50 - 10 - 1 = 39 columns, or 38 with a shadow.
        int cols = r.rcol - r.lcol - 1 - (sh[0] > 0 ? 1 : 0);
        if (static_cast<int>(e.text.size()) > rows)
            return fail(where, std::to_string(e.text.size()) + " lines do not fit in " +
                                   std::to_string(rows) + " rows");
        for (size_t i = 0; i < e.text.size(); ++i)
            if (static_cast<int>(e.text[i].size()) > cols)
                return fail(where, "text line " + std::to_string(i + 1) + " is wider than " +
                                       std::to_string(cols) + " columns");
    }

    std::string memo;
    for (const std::string& l : e.text) memo += l + "\r\n";
    // The chain stops at the first call that fails, so last_error below belongs to that call.
    bool ok = t.append_blank() && t.put_number("help_id", e.id) && t.put_number("urow", r.urow) &&
              t.put_number("lrow", r.lrow) && t.put_number("lcol", r.lcol) &&
              t.put_number("rcol", r.rcol) && t.put_number("bordercol", col[0]) &&
              t.put_number("fillcol", col[1]) && t.put_number("shadow", sh[0]) &&
              t.put("border", border) && t.put("title", title) && t.put("disp_sw", mode) &&
              t.put("contents", memo);
    if (!ok) return fail(where, t.last_error());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_helpdb SOURCE OUTDIR\n");
        return 2;
    }
    std::string src = argv[1], dir = argv[2];
    std::ifstream in(src, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_helpdb: cannot read %s\n", src.c_str());
        return 1;
    }
    std::vector<Entry> entries;
    if (!parse(in, src, entries)) return 1;

    // Built under a temporary name and renamed, so a failed run leaves no half database.
    std::string tmp = dir + "/MIRDALUS_NEW";
    std::string error;
    auto table = rt::dbf::Table::create_host(tmp + ".DBF", kx::help::help_fields(), &error);
    if (!table) {
        std::fprintf(stderr, "make_helpdb: %s\n", error.c_str());
        return 1;
    }
    for (const Entry& e : entries) {
        if (!write_entry(*table, e, src + ":" + std::to_string(e.line))) {
            // The table is released before its two files are removed.
            table.reset();
            std::remove((tmp + ".DBF").c_str());
            std::remove((tmp + ".DBT").c_str());
            return 1;
        }
    }
    // Closing is done by hand because its result tells whether it worked; destroying the table
    // could not report that.
    if (!table->close()) {
        std::fprintf(stderr, "make_helpdb: %s\n", table->last_error().c_str());
        return 1;
    }
    table.reset();
    // The memo file goes first and the table follows only if that worked, so a new table never
    // stands beside an old memo file.
    if (std::rename((tmp + ".DBT").c_str(), (dir + "/MIRDALUS.DBT").c_str()) != 0 ||
        std::rename((tmp + ".DBF").c_str(), (dir + "/MIRDALUS.DBF").c_str()) != 0) {
        std::fprintf(stderr, "make_helpdb: cannot rename into %s\n", dir.c_str());
        return 1;
    }
    std::printf("make_helpdb: %zu help entries\n", entries.size());
    return 0;
}
