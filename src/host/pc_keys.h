// Keys as the PC keyboard and its BIOS delivered them: a character code and a scan code per key press, repeating
// at the PC's typematic rate while a key is held. One table for every host: the window host names its keys by
// SDL key codes (window/sdl_keys.h), the web host by the DOM's KeyboardEvent.code (web/dom_keys.h); both map
// them onto PcKey first.
//
// Characters with their shift state come as text ("y", "Y", "!"); keys without a character (Enter, Esc, function
// keys, arrows, Alt+letter, ...) from their key-down. Each key goes through exactly one of the two: a key-down that
// is handled here swallows the text that may follow it. The host's own keys (Alt+Enter, Pause, Ctrl+F5, Ctrl+F8)
// never reach the program.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

// A key of the keyboard, by what it is on the PC. The letter and digit keys are their lower-case ASCII codes
// ('a'..'z', '0'..'9'); Space is ' '.
enum class PcKey : uint8_t {
  Other = 0,  // a key that gives nothing on the PC by its key-down (Shift, a sign key whose text comes separately)
  Space = ' ',
  Enter = 0x80, KeypadEnter, Escape, Backspace, Tab, Pause,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9, KeypadPeriod,
};
// The key that types this letter or digit (either case).
PcKey LetterOrDigitKey(char character);

struct KeyModifiers {
  bool shift = false, control = false, alt = false;
  bool alt_gr = false;  // AltGr types characters: Alt with it is no Alt
  bool num_lock = false;
};

// The host's own keys, which never reach the program: Alt+Enter, Pause, Ctrl+F5, Ctrl+F8, and the jumps to the next
// part (Ctrl+PgDn), the previous one (Ctrl+PgUp) and the start screen (Ctrl+Home).
enum class HostKey { None, FullScreen, Pause, Screenshot, Mute, NextPart, PreviousPart, StartScreen };

struct PcKeyPress {
  uint8_t character, scan;
  bool operator==(const PcKeyPress&) const = default;
};

// The BIOS typematic defaults: the first repeat after 500 ms, then 10.9 presses a second.
constexpr uint64_t kRepeatDelayNs = 500'000'000;
constexpr uint64_t kRepeatPeriodNs = 91'743'119;

// The key press of a key-down that types no character, or nothing (its character comes as text, or the key
// gives nothing on the PC, like Shift alone).
std::optional<PcKeyPress> KeyDownPress(PcKey key, KeyModifiers modifiers);
// The host key of a key-down, HostKey::None for the program's keys.
HostKey HostKeyOf(PcKey key, KeyModifiers modifiers);
// The key presses of a text (UTF-8): ASCII with its scan code, other characters of code page 437 with scan code
// 0; characters that code page 437 lacks are dropped.
std::vector<PcKeyPress> TextPresses(const char* utf8);

// Turns one host's key events into PC key presses, with the PC's own repeat of a held key.
class PcKeyTranslator {
 public:
  struct Result {
    HostKey host_key = HostKey::None;
    std::vector<PcKeyPress> presses;
  };
  // A key goes down at time now_ns (the time of the retrace at which it is handled). physical names the key for
  // its key-up (not 0); repeat marks the window system's own repeats, which are left out.
  Result KeyDown(PcKey key, KeyModifiers modifiers, uint32_t physical, bool repeat, uint64_t now_ns);
  // The text that the window system sends for the last key-down.
  Result Text(const char* utf8, uint64_t now_ns);
  void KeyUp(uint32_t physical);
  // The next repeat of the held key that is due by now_ns, if any.
  std::optional<PcKeyPress> NextRepeat(uint64_t now_ns);
  // The window lost the keyboard: nothing is held any more.
  void ReleaseAll();

 private:
  void Hold(PcKeyPress press, uint64_t now_ns);

  bool swallow_text_ = false;              // the last key-down was handled here
  uint32_t down_ = 0;                      // the key of the last key-down, held until its key-up
  std::optional<PcKeyPress> repeating_;    // what the held key types
  uint64_t next_repeat_ns_ = 0;
};
