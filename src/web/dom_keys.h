// The browser's key events as PC keys (host/pc_keys.h).
#pragma once
#include <cstdint>
#include <string_view>

#include "host/pc_keys.h"

// The browser's key events. A key of the DOM is named by its KeyboardEvent.code ("KeyA", "Digit6", "ArrowUp",
// "F5", "NumpadEnter", ...) and KeyboardEvent.key: a letter or digit key is the one that its key value names, so
// Ctrl and Alt combinations follow the keyboard layout as SDL's key codes do. A key value of one character is the
// key's text.
PcKey PcKeyOfDom(std::string_view code, std::string_view key);
PcKeyTranslator::Result DomKeyDown(PcKeyTranslator& translator, std::string_view code, std::string_view key,
                                   KeyModifiers modifiers, bool repeat, uint64_t now_ns);
void DomKeyUp(PcKeyTranslator& translator, std::string_view code);
