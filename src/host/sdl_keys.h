// Keys in the window, as the PC keyboard and its BIOS would have delivered them: a character code and a scan
// code per key press, repeating at the PC's typematic rate while a key is held.
//
// Characters with their shift state come from SDL's text events ("y", "Y", "!"); keys without a character
// (Enter, Esc, function keys, arrows, Alt+letter, ...) from its key-down events. Each key goes through exactly one
// of the two: a key-down that is handled here swallows the text event that may follow it. The host's own keys
// (Alt+Enter, Pause, Ctrl+F5, Ctrl+F8) never reach the program.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

enum class HostKey { None, FullScreen, Pause, Screenshot, Mute };

struct PcKeyPress {
  uint8_t character, scan;
  bool operator==(const PcKeyPress&) const = default;
};

// The BIOS typematic defaults: the first repeat after 500 ms, then 10.9 presses a second.
constexpr uint64_t kRepeatDelayNs = 500'000'000;
constexpr uint64_t kRepeatPeriodNs = 91'743'119;

class KeyTranslator {
 public:
  struct Result {
    HostKey host_key = HostKey::None;
    std::vector<PcKeyPress> presses;
  };
  // One SDL event at time now_ns (the time of the retrace at which it is handled).
  Result OnEvent(const SDL_Event& event, uint64_t now_ns);
  // The next repeat of the held key that is due by now_ns, if any.
  std::optional<PcKeyPress> NextRepeat(uint64_t now_ns);
  // The window lost the keyboard: nothing is held any more.
  void ReleaseAll();

 private:
  void Hold(PcKeyPress press, uint64_t now_ns);

  bool swallow_text_ = false;              // the last key-down was handled here
  SDL_Scancode down_ = SDL_SCANCODE_UNKNOWN;  // the key of the last key-down, held until its key-up
  std::optional<PcKeyPress> repeating_;    // what the held key types
  uint64_t next_repeat_ns_ = 0;
};

// The key press of a key-down that types no character, or nothing (its character comes as text, or the key
// gives nothing on the PC, like Shift alone).
std::optional<PcKeyPress> KeyDownPress(SDL_Keycode key, uint16_t modifiers);
// The host key of a key-down, HostKey::None for the program's keys.
HostKey HostKeyOf(SDL_Keycode key, uint16_t modifiers);
// The key presses of a text event (UTF-8): ASCII with its scan code, other characters of code page 437 with
// scan code 0; characters that code page 437 lacks are dropped.
std::vector<PcKeyPress> TextPresses(const char* utf8);
