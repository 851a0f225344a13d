// The message box and the letter menu.
#pragma once
#include <string>

#include "runtime/fields/fields.h"

namespace kx {

inline constexpr const char* kTapEsc = "Tap ESCape to continue ";
inline constexpr const char* kPressEscQuit = "Press ESCape to Quit ";

// One line of text in a box, until a key or 120 seconds. Five characters or fewer: two bells.
void message_box(const std::string& text);

// The run menu with letter selection (help window editor). Returns the item, 0 for Esc.
int letter_menu(const rt::ItemMessage& message = {}, bool keep_prompts = false);

}  // namespace kx
