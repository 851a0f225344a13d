// What the help window and its editor share: the open database, the working copy of the
// current entry and the record rules.
#pragma once
#include <string>
#include <vector>

#include "runtime/dbf/dbf.h"

namespace kx::help {

struct Rect {
    int urow = 0, lrow = 0, lcol = 0, rcol = 0;
};

// The working copy of the entry being shown: its rectangle and trimmed title.
struct Working {
    Rect rect;
    std::string title;
};

struct HelpState {
    rt::dbf::Table* table = nullptr;
    std::string dbf_path;  // DOS path of the open table
    Working working;
    std::string answer = " ";  // the add-an-entry question keeps its last answer
    int menu_choice = 1;       // the editor menu's bar: on the item chosen last, within one F2
    int context = 0;
};
HelpState& state();

// The table layout of the help database.
std::vector<rt::dbf::FieldDef> help_fields();

// Rectangle rule; true when any value was corrected.
bool normalise_rect(Rect& r);
Rect read_rect(const rt::dbf::Table& t);
void write_rect(rt::dbf::Table& t, const Rect& r);
// The frame characters for a border field's value ("DOUBLE", "single", 8 characters, ...).
std::string frame_chars(const std::string& border);
// Loading and normalising the current record; fills the working copy.
void load_entry(rt::dbf::Table& t);
// A fresh entry's defaults on the current (just appended) record.
void fill_new_entry(rt::dbf::Table& t, int id);

// The help window editor menu: 0 = switch to edit mode, else 1.
int editor_menu();

}  // namespace kx::help
