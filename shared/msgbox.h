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
// Without a starting item the bar starts where the previous letter menu left it.
int letter_menu(const rt::ItemMessage& message = {}, bool keep_prompts = false);
// The same from a given item; choice is in and out (the item the bar stands on at the end).
int letter_menu(int& choice, const rt::ItemMessage& message = {}, bool keep_prompts = false);

// Longest text the box shows on one line; a longer one is wrapped at blanks onto the box's
// next rows (at most kMessageBoxLines), the box spanning the whole width of the screen.
inline constexpr int kMessageBoxWidth = 74;
inline constexpr int kMessageBoxLines = 3;

}  // namespace kx
