/*
 * Holds the program's shared settings and resets them, notice line included.
 */
#include "korvanex/frame/settings.h"

namespace kx {

const char* const kNoticeLine = "(c) 1994, 2026 The Korvanex Works";

Settings settings;

void reset_settings() {
    settings = Settings{};
    settings.MESSAGE = kNoticeLine;
}

}  // namespace kx
