// The help database and the help window: opening, lookup, the add-an-entry question, the
// record rules and the display loop with its view, browse and edit modes.
//
// String comparison is exact apart from trailing blanks everywhere in this program (kx::same),
// so there is no comparison mode to switch when the database opens.
#include "korvanex/help/help.h"

#include <cstdlib>
#include <memory>

#include "korvanex/frame/settings.h"
#include "korvanex/help/help_internal.h"
#include "runtime/console/console.h"
#include "runtime/dosfs/dosfs.h"
#include "runtime/fields/fields.h"
#include "runtime/keys/keys.h"
#include "runtime/memoedit/memoedit.h"
#include "runtime/screen/screen.h"
#include "shared/colours.h"
#include "shared/msgbox.h"
#include "shared/picklist.h"
#include "shared/strings.h"

namespace kx {

namespace help {

namespace {

std::unique_ptr<rt::dbf::Table> g_table;
HelpState g_state;

[[noreturn]] void default_exit(int code) {
    // Give the tty back before leaving.
    rt::set_console(std::make_unique<rt::HeadlessConsole>());
    std::exit(code);
}
HelpExitHandler g_exit = nullptr;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int field_int(const rt::dbf::Table& t, const char* name) {
    return static_cast<int>(t.get_int(name));
}

// A colour outside 0..125 is drawn in the table's own slot instead.
int usable_colour(int value, ColourSlot fallback) {
    return (value < 0 || value > 125) ? colour(fallback) : value;
}

}  // namespace

HelpState& state() { return g_state; }

void load_entry(rt::dbf::Table& t) {
    Rect r = read_rect(t);
    if (normalise_rect(r)) write_rect(t, r);

    t.put("border", frame_chars(t.get("border")));

    // Colours outside their range are only replaced when drawing.

    int shadow = field_int(t, "shadow");
    if (shadow < 0 || shadow > 15) t.put_number("shadow", 0);

    std::string title = trim(t.get("title"));
    if (!title.empty() && !is_letter(title[0])) {
        title = " ";
        t.put("title", title);
    }
    g_state.working.rect = r;
    g_state.working.title = trim(title);
}

void fill_new_entry(rt::dbf::Table& t, int id) {
    t.put_number("help_id", id <= 0 ? static_cast<double>(t.recno()) : id);
    write_rect(t, {11, 23, 2, 78});
    t.put_number("bordercol", colour(C_SET4));
    t.put_number("fillcol", colour(C_SET4));
    t.put_number("shadow", 6);
    t.put("border", std::string(rt::kDoubleLine));
    t.put("title", "Help");
    t.put("disp_sw", "E");
    t.put("contents", "");
    t.flush();
}

namespace {

// The text area of the window as drawn, and what the loop needs of the record.
struct Drawn {
    int top, left, bottom, right;
    int fill;
    char sw;
};

Drawn draw_window(rt::dbf::Table& t) {
    rt::Screen& s = rt::screen();
    Rect r = read_rect(t);
    normalise_rect(r);  // only for drawing: the raw record editor may have left anything
    int border_col = usable_colour(field_int(t, "bordercol"), C_BORDERS);
    int fill_col = usable_colour(field_int(t, "fillcol"), C_FILLS);
    int shadow = field_int(t, "shadow");
    std::string frame = t.get("border");
    std::string title = trim(t.get("title"));
    std::string sw = t.get("disp_sw");

    int half = (r.rcol - r.lcol) / 2;
    Drawn d{r.urow + 1, r.lcol + 1, r.lrow - 1, r.rcol - 1, fill_col, sw.empty() ? ' ' : sw[0]};
    if (!monochrome()) {
        if (shadow > 0) {
            d.bottom = r.lrow - 2;
            d.right = r.rcol - 2;
        }
    } else {
        border_col = fill_col = 7;
        shadow = 0;
        d.fill = 7;
    }
    s.framed_window(r.urow, r.lcol, r.lrow, r.rcol, pad(frame, 8), " ",
                    static_cast<uint8_t>(border_col), static_cast<uint8_t>(fill_col), shadow);

    uint8_t keep = s.standard();
    s.set_standard(static_cast<uint8_t>(border_col));
    auto write_top = [&](int col, const std::string& text) {
        if (r.urow < 0 || r.urow >= rt::kRows) return;
        // Clipped at the screen's right edge, never wrapped onto the next row.
        for (size_t i = 0; i < text.size(); ++i) {
            int c = col + static_cast<int>(i);
            if (c >= 0 && c < rt::kCols)
                s.put(c, r.urow, {static_cast<uint8_t>(text[i]), static_cast<uint8_t>(border_col)});
        }
    };
    if (half > 22) write_top(r.lcol + 2, std::to_string(field_int(t, "help_id")));
    if (title.size() >= 2)
        write_top(r.lcol + half - static_cast<int>(title.size()) / 2 - 1, " " + title + " ");
    s.set_standard(keep);
    return d;
}

// Browse mode over the text area; its result is the next mode (0 = edit, 1 = view).
int browse(rt::dbf::Table& t, const Drawn& d) {
    rt::Screen& s = rt::screen();
    int width = std::max(d.right - d.left, 1);  // the last column stays blank
    PickList* list = pick_create();
    for (const std::string& line : rt::memo_split(t.get("contents")))
        pick_add(list, line.substr(0, width));
    pick_add(list, "  ");
    pick_add(list, std::string(" *** End *** ") + kNoticeLine);

    int top = std::max(d.top, 0), bottom = std::min(d.bottom, rt::kRows - 1);
    int left = std::max(d.left, 0), right = std::min(d.left + width - 1, rt::kCols - 1);
    int result = 1;
    int choice = 1;
    if (top <= bottom && left <= right) {
        pick_choose(list, top, left, bottom, right, choice, true, false);
        for (;;) {
            pick_choose(list, top, left, bottom, right, choice, false, true);
            int key = rt::last_key();
            if (key == rt::K_F2) {
                s.cursor_on();
                result = editor_menu();
                break;
            }
            if (key == rt::K_ESC) break;
            if (choice == 0) choice = 1;
        }
    } else {
        // Nothing of the text area is on the screen: only F2 and Esc mean anything.
        for (;;) {
            int key = rt::read_key();
            if (key == rt::K_F2) {
                s.cursor_on();
                result = editor_menu();
                break;
            }
            if (key == rt::K_ESC) break;
        }
    }
    pick_free(list);
    set_colour(C_STANDARD);
    return result;
}

int change_request(char sw) {
    if (sw == 'V' || sw == 'v') {
        message_box(std::string("You may not change this help entry. ") + kTapEsc);
        return 1;
    }
    return editor_menu();
}

// 0 = edit, 1 = view.
void display_loop(rt::dbf::Table& t, int mode) {
    rt::Screen& s = rt::screen();
    for (;;) {
        s.push_screen();
        Drawn d = draw_window(t);
        bool browse_sw = d.sw == 'B' || d.sw == 'b';
        if (d.sw == 'V' || d.sw == 'v') mode = 1;

        set_colour(C_STANDARD);
        s.write_at(1, 24, "");
        s.write_width("", 79);
        if (mode == 0) {
            s.cursor_on();
            s.write_at(5, 24, " EDITING  ESCape returns   Cntrl-W saves    F2 for changes after saving ");
            for (int c = 5; c < 14; ++c) s.put(c, 24, {s.cell(c, 24).ch, colour(C_WARNINGS)});
        } else if (!browse_sw) {
            s.write_at(5, 24, " ESCape returns  F2 changes ");
            s.cursor_off();
        } else {
            s.write_at(5, 24, std::string(kPressEscQuit) + "  Use PgDn, PgUp, the arrow keys, and " +
                                  "  F2 changes. ");
        }

        s.set_standard(static_cast<uint8_t>(d.fill));
        bool was_edit = mode == 0;
        if (mode != 0 && browse_sw) {
            mode = browse(t, d);
        } else if (mode != 0) {
            rt::memo_show(t.get("contents"), d.top, d.left, d.bottom, d.right);
        } else {
            rt::MemoResult res = rt::memo_edit(t.get("contents"), d.top, d.left, d.bottom, d.right);
            if (res.saved) {
                t.put("contents", res.text);
                t.flush();
            }
        }

        set_colour(C_STANDARD);
        if (was_edit) {
            mode = 1;
        } else if (!browse_sw) {
            int key = rt::read_key();
            if (key == rt::K_F2) mode = change_request(d.sw);
        }
        s.pop();
        if (rt::last_key() == rt::K_ESC) break;
    }
    s.cursor_off();
}

// The question for an id without an entry; true for yes.
bool ask_to_add() {
    rt::Screen& s = rt::screen();
    s.push_region(10, 0, 14, 79);
    s.framed_window(11, 10, 13, 70, rt::kDoubleLine, " ", colour(C_WARNINGS), colour(C_FILLS), 0);
    set_colour(C_WARNINGS);
    s.write_at(18, 12, "There is no help for this entry, add some? [Y/N] ");
    s.cursor_on();
    std::string& answer = g_state.answer;
    std::string before = answer;
    if (rt::read_field(answer, 1, "!") == rt::K_ESC) answer = before;
    set_colour(C_STANDARD);
    s.pop();
    return same(answer, "Y");
}

}  // namespace

}  // namespace help

using help::g_state;
using help::g_table;

void set_help_exit_handler(HelpExitHandler handler) { help::g_exit = handler; }

void help_close() {
    g_table.reset();
    g_state = help::HelpState{};
}

void help_open() { help_open("MIRDALUS"); }

void help_open(const std::string& given) {
    help_close();
    std::string name = upper(trim(given));
    if (name.empty()) {
        message_box("[" + name + "] is an illegal help file name." + kTapEsc);
        if (help::g_exit) help::g_exit(123);
        help::default_exit(123);
    }
    std::string file = name + ".DBF";
    std::string dir;
    if (rt::dos::file_exists(file)) {
        dir = rt::dos::current_path();
        if (dir.empty() || dir.back() != '\\') dir += '\\';
    } else {
        std::string prog = settings.program_file;
        size_t slash = prog.rfind('\\');
        if (slash != std::string::npos) dir = prog.substr(0, slash + 1);
        else if (!settings.home_dir.empty()) dir = settings.home_dir + "\\";
    }
    std::string table = dir + file;
    // The memo file sits beside the table under the same name. (The point is looked for in
    // the file name, not the whole path, so a directory like C:\MY.DIR works.)
    std::string memo = dir + name + ".DBT";

    std::string error;
    if (!rt::dos::file_exists(table) || !rt::dos::file_exists(memo)) {
        g_table = rt::dbf::Table::create(table, help::help_fields(), &error);
        message_box(std::string("Started a new help file.  ") + kTapEsc);
        if (g_table) g_table.reset();
    }
    g_table = rt::dbf::Table::open(table, &error);
    g_state.table = g_table.get();
    g_state.dbf_path = table;

    // F1 in an input line shows the help of the screen that reads it.
    rt::set_field_help([] {
        if (g_state.context > 0) show_help(g_state.context);
    });
}

void set_help_context(int id) { g_state.context = id; }
int help_context() { return g_state.context; }

bool help_window(int id) {
    rt::dbf::Table* t = g_state.table;
    if (!t) return false;
    rt::Screen& s = rt::screen();
    int col = s.cursor_col(), row = s.cursor_row();

    bool found = false;
    for (t->go_top(); !t->eof(); t->skip()) {
        if (t->get_int("help_id") == id) {
            found = true;
            break;
        }
    }
    int mode = 1;
    if (!found) {
        if (!help::ask_to_add()) {
            s.set_cursor(col, row);
            s.cursor_on();
            return true;
        }
        if (!t->append_blank()) return false;
        help::fill_new_entry(*t, id);
        mode = 0;
    }
    help::load_entry(*t);
    t->flush();
    help::display_loop(*t, mode);
    s.set_cursor(col, row);
    s.cursor_on();
    return true;
}

void show_help(int id) {
    // The input line (or menu) that asked keeps its cursor, colours and last key.
    rt::Screen& s = rt::screen();
    int col = s.cursor_col(), row = s.cursor_row();
    bool cursor = s.cursor_visible();
    uint8_t standard = s.standard(), enhanced = s.enhanced();
    int key = rt::last_key();
    int context = g_state.context;
    g_state.context = 0;  // F1 inside the help window's own prompts shows nothing more

    bool ok = help_window(id);

    g_state.context = context;
    if (!ok) message_box(std::string("Unable to open help window. ") + kTapEsc);
    s.set_standard(standard);
    s.set_enhanced(enhanced);
    s.set_cursor(col, row);
    if (cursor) s.cursor_on();
    else s.cursor_off();
    rt::set_last_key(key);
}

}  // namespace kx
