/*
 * Keeps screen attributes in one table indexed by slot. colour_defaults() fills it with the colour
 * or mono set and hands two slots to the screen by value, so a later change to the table shows
 * there after another set_colour() or colour_defaults().
 */
#include "shared/colours.h"

#include "runtime/console/console.h"
#include "runtime/screen/screen.h"

namespace kx {

namespace {

constexpr int kColourValues[kColourSlots] = {0x47, 0x31, 0x19, 0x19, 0x1F, 0x4F, 0x17, 0x71, 0x24, 6};
constexpr int kMonoValues[kColourSlots] = {0x70, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0};

bool mono = false;

}  // namespace

int colour_table[kColourSlots] = {0x47, 0x31, 0x19, 0x19, 0x1F, 0x4F, 0x17, 0x71, 0x24, 6};

const char* const colour_slot_names[kColourSlots] = {
    "Enhanced", "Standard", "Borders", "Fills", "Others",
    "Warnings", "Set 2",    "Set 3",   "Set 4", "Shadow"};

void colour_defaults() {
    mono = !rt::console().colour_display();
    const int* values = mono ? kMonoValues : kColourValues;
    for (int i = 0; i < kColourSlots; ++i) colour_table[i] = values[i];
    rt::screen().set_standard(colour(C_STANDARD));
    rt::screen().set_enhanced(colour(C_ENHANCED));
}

bool monochrome() { return mono; }

void set_colour(ColourSlot slot) { rt::screen().set_standard(colour(slot)); }

// A slot outside the table gives 0x07 rather than reading past the array's end.
uint8_t colour(ColourSlot slot) {
    if (slot < 0 || slot >= kColourSlots) return 0x07;
    return static_cast<uint8_t>(colour_table[slot]);
}

}  // namespace kx
