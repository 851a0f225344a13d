// The colour table: ten slots filled once at start-up for the display type.
#pragma once
#include <cstdint>

namespace kx {

enum ColourSlot {
    C_ENHANCED, C_STANDARD, C_BORDERS, C_FILLS, C_OTHERS, C_WARNINGS, C_SET2, C_SET3, C_SET4,
    C_SHADOW, kColourSlots
};

extern int colour_table[kColourSlots];
extern const char* const colour_slot_names[kColourSlots];  // "Enhanced", "Standard", ...

void colour_defaults();   // fills the table and sets the current standard and enhanced colours
bool monochrome();        // decided by colour_defaults() from the console's display type
void set_colour(ColourSlot slot);  // current standard colour from a slot
uint8_t colour(ColourSlot slot);

}  // namespace kx
