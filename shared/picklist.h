// Pick lists: ordered text items numbered from 1, and the choose operation over a window.
#pragma once
#include <string>
#include <vector>

namespace kx {

struct PickList {
    std::vector<std::string> items;
};

// The first shown item, shared by every pick list; creating a list sets it to 1.
extern int pick_first_shown;

PickList* pick_create();
void pick_add(PickList* list, const std::string& text);
std::string pick_item(const PickList* list, int n);  // "" outside 1..count
int pick_count(const PickList* list);
// Runs the list in the window; choice is in and out (0 after Esc). Returns the choice.
// The ending key is the last key.
int pick_choose(PickList* list, int top, int left, int bottom, int right, int& choice,
                bool show_only, bool keep_position);
void pick_free(PickList* list);

}  // namespace kx
