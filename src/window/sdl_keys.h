// Keys in the window: SDL's key events turned into PC key presses through the shared PC key table
// (host/pc_keys.h). Characters with their shift state come from SDL's text events, keys without a character from
// its key-down events.
#pragma once
#include <SDL.h>

#include "host/pc_keys.h"

// The PC key of an SDL key code (the layout's key, so Ctrl and Alt combinations follow the layout).
PcKey PcKeyOfSdl(SDL_Keycode key);
KeyModifiers ModifiersOfSdl(uint16_t modifiers);

// One SDL key or text event through the translator, at time now_ns (the time of the retrace at which it is
// handled).
PcKeyTranslator::Result SdlKeyEvent(PcKeyTranslator& keys, const SDL_Event& event, uint64_t now_ns);
