// Key codes as the BIOS gives them: the character code when it is not zero, otherwise
// 0x8000 plus the scan code. The type-ahead queue, the last key and timed waits.
#pragma once
#include <string>

namespace rt {

enum Key : int {
    K_NONE = 0,
    K_CTRL_A = 1, K_CTRL_B, K_CTRL_C, K_CTRL_D, K_CTRL_E, K_CTRL_F, K_CTRL_G, K_BS,
    K_TAB, K_CTRL_J, K_CTRL_K, K_CTRL_L, K_ENTER, K_CTRL_N, K_CTRL_O, K_CTRL_P, K_CTRL_Q,
    K_CTRL_R, K_CTRL_S, K_CTRL_T, K_CTRL_U, K_CTRL_V, K_CTRL_W, K_CTRL_X, K_CTRL_Y, K_CTRL_Z,
    K_ESC = 27,
    K_SPACE = 32,
    K_SHIFT_TAB = 0x800F,
    K_F1 = 0x803B, K_F2, K_F3, K_F4, K_F5, K_F6, K_F7, K_F8, K_F9, K_F10,
    K_HOME = 0x8047, K_UP = 0x8048, K_PGUP = 0x8049,
    K_LEFT = 0x804B, K_RIGHT = 0x804D,
    K_END = 0x804F, K_DOWN = 0x8050, K_PGDN = 0x8051, K_INS = 0x8052, K_DEL = 0x8053,
    K_SHIFT_F1 = 0x8054,  // .. K_SHIFT_F1 + 9
    K_CTRL_F1 = 0x805E,   // .. + 9
    K_ALT_F1 = 0x8068,    // .. + 9
    K_CTRL_LEFT = 0x8073, K_CTRL_RIGHT = 0x8074, K_CTRL_END = 0x8075, K_CTRL_PGDN = 0x8076,
    K_CTRL_HOME = 0x8077,
    K_ALT_1 = 0x8078,     // .. K_ALT_1 + 9 is Alt-0
    K_CTRL_PGUP = 0x8084,
    K_F11 = 0x8085, K_F12 = 0x8086,
    K_CTRL_UP = 0x808D, K_CTRL_DOWN = 0x8091, K_CTRL_INS = 0x8092, K_CTRL_DEL = 0x8093,
    K_ALT_HOME = 0x8097, K_ALT_UP = 0x8098, K_ALT_PGUP = 0x8099, K_ALT_LEFT = 0x809B,
    K_ALT_RIGHT = 0x809D, K_ALT_END = 0x809F, K_ALT_DOWN = 0x80A0, K_ALT_PGDN = 0x80A1,
    K_ALT_INS = 0x80A2, K_ALT_DEL = 0x80A3,
    // Alt and a letter: 0x8000 plus the letter key's scan code.
    K_ALT_Q = 0x8010, K_ALT_W, K_ALT_E, K_ALT_R, K_ALT_T, K_ALT_Y, K_ALT_U, K_ALT_I, K_ALT_O,
    K_ALT_P,
    K_ALT_A = 0x801E, K_ALT_S, K_ALT_D, K_ALT_F, K_ALT_G, K_ALT_H, K_ALT_J, K_ALT_K, K_ALT_L,
    K_ALT_Z = 0x802C, K_ALT_X, K_ALT_C, K_ALT_V, K_ALT_B, K_ALT_N, K_ALT_M,
};

int alt_letter(char letter);  // K_ALT_x for a letter in either case, 0 for anything else
std::string key_name(int code);  // "F1", "Alt-D", "a", ... for messages and test output

// Reading keys. Every wait first shows the screen through the console.
int read_key();             // waits without limit; the key becomes the last key
int wait_key(int seconds);  // waits at most n seconds (across midnight too); 0 when time ran out
int last_key();
void set_last_key(int code);

// Type-ahead queue: keys the program stores for itself are read before the console's.
void push_key(int code);
bool key_waiting();  // a key is in the queue or at the console, without taking it
void clear_type_ahead();

// The platform's prompt: writes "Press any key to continue..." at the cursor, waits for a key.
void press_any_key();

}  // namespace rt
