// The light-bar menu (prompts placed at the cursor, run menu) and the input line.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace rt {

// Light-bar menu. A prompt is placed at the current cursor position.
void menu_prompt(std::string_view text);
void menu_prompt_at(int col, int row, std::string_view text);
int menu_prompt_count();
std::string menu_prompt_text(int item);  // 1-based
void menu_clear();
// Draws every prompt in the standard colour and the item given in the enhanced one.
void menu_draw(int highlighted);

// Called with the highlighted item's number before each key the menu reads.
using ItemMessage = std::function<void(int item)>;

// Draws the prompts (standard colour) and the highlighted one (enhanced colour), reads keys
// by the run-menu rules and returns the highlighted item, also left in choice. A choice that
// is not an item starts on the first item. The ending key is the last key.
int run_menu(int& choice, const ItemMessage& message = {});

// Input line at the cursor. Edits value (at most max_len characters) under a picture:
// "@Sn" / "@sn" a field n columns wide that scrolls a longer value, "@S!" as wide as the
// value, "!" upper case, "99" digits only. Enter accepts; Esc leaves with last key 27 (the
// caller puts back its old value). The value comes back padded with blanks to max_len.
// Returns the last key.
int read_field(std::string& value, int max_len, std::string_view picture = "");

// The same input line showing placeholder for every character up to the end of the text
// (passwords); the picture rules of read_field apply.
int read_hidden_field(std::string& value, int max_len, char placeholder = '*',
                      std::string_view picture = "");

// F1 while an input line is active runs this (the program's help); editing goes on after.
void set_field_help(std::function<void()> help);

}  // namespace rt
