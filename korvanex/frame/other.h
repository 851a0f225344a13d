// The Other menu (status line and run options) and the screen saver behind F7.
#pragma once
#include <string>

namespace kx {

void other_menu();  // always ends by saving the configuration file
// Walks the message over a blank screen until a key; gives that key. The screen comes back.
int screen_saver(const std::string& message);

inline constexpr const char* kSaverDefault =
    "  Please Support Shareware.  Press a Key to Continue.  ";
void reset_screen_saver();  // the saver message back to its default (tests)
std::string saver_message();

}  // namespace kx
