// The frontend's keys as PC keys: the keyboard callback's RETROK codes onto the one PC key table, and the
// gamepad's buttons onto the keys that answer the start screen and end a part.
#pragma once
#include <cstdint>
#include <optional>

#include "host/pc_keys.h"

PcKey PcKeyOfRetro(unsigned keycode);
KeyModifiers ModifiersOfRetro(uint16_t modifiers);

// The gamepad, documented in the README: A answers y (music), B answers n; Up, Right, Down, Left, L and R answer
// the machine speed 6, 5, 4, 3, 2 and 1; Start, Select, X and Y press Space, which ends a part.
struct PadKey {
  unsigned button;  // RETRO_DEVICE_ID_JOYPAD_*
  char character;
};
extern const PadKey kPadKeys[12];
