// The browser's keys through the shared PC key table: a key typed into the page reaches the program as the same
// PC key press that the window host gives for it (tests/window_host_test.cpp holds the SDL side).
#include <gtest/gtest.h>

#include "web/dom_keys.h"

namespace {

// Feeds browser key events through DomKeyDown and DomKeyUp into a PcKeyTranslator, then compares
// the PC key presses and the host key that come out. The first test runs a table of single keys,
// each pressed and let go at once; the second holds one key down and asks NextRepeat for presses
// at later times. Time is passed in as nanoseconds, so nothing here waits.
constexpr KeyModifiers kNone{};
constexpr KeyModifiers kShift{.shift = true};
constexpr KeyModifiers kControl{.control = true};
constexpr KeyModifiers kAlt{.alt = true};
// AltGr sets alt too, so a translation that looked at alt alone would turn AltGr+q into an Alt
// combination with character 0, as Alt+x does, in place of '@'.
constexpr KeyModifiers kAltGr{.alt = true, .alt_gr = true};
constexpr KeyModifiers kNumLock{.num_lock = true};

// A DOM key-down and its key-up: KeyboardEvent.code and .key with the modifier state.
struct DomKey {
  const char* what;
  // code names the key's position and key what it produced. The scan code expected for a letter
  // follows the latter: "KeyQ" giving "a" with Ctrl expects 0x1E, as for A.
  const char* code;
  const char* key;
  KeyModifiers modifiers;
  // Character, then scan code; the character is 0 for keys without one, such as F1. An empty list
  // means that the program receives nothing.
  std::vector<PcKeyPress> presses;
  // A row with a host key has no presses: the host acts on it and the program never sees it.
  HostKey host_key;
};

TEST(WebKeys, EachKeyArrivesOnceAsThePcDeliveredIt) {
  const DomKey keys[] = {
      {"y", "KeyY", "y", kNone, {{'y', 0x15}}, HostKey::None},
      {"Y", "KeyY", "Y", kShift, {{'Y', 0x15}}, HostKey::None},
      {"6", "Digit6", "6", kNone, {{'6', 0x07}}, HostKey::None},
      {"!", "Digit1", "!", kShift, {{'!', 0x02}}, HostKey::None},
      {"space", "Space", " ", kNone, {{' ', 0x39}}, HostKey::None},
      {"a umlaut", "Quote", "\xC3\xA4", kNone, {{0x84, 0}}, HostKey::None},
      {"euro sign (not in code page 437)", "KeyE", "\xE2\x82\xAC", kAltGr, {}, HostKey::None},
      {"AltGr+q", "KeyQ", "@", kAltGr, {{'@', 0x03}}, HostKey::None},
      {"dead key", "BracketLeft", "Dead", kNone, {}, HostKey::None},
      {"Enter", "Enter", "Enter", kNone, {{0x0D, 0x1C}}, HostKey::None},
      {"keypad Enter", "NumpadEnter", "Enter", kNone, {{0x0D, 0x1C}}, HostKey::None},
      {"Esc", "Escape", "Escape", kNone, {{0x1B, 0x01}}, HostKey::None},
      {"Shift+Tab", "Tab", "Tab", kShift, {{0, 0x0F}}, HostKey::None},
      {"Shift+F1", "F1", "F1", kShift, {{0, 0x54}}, HostKey::None},
      {"Alt+F10", "F10", "F10", kAlt, {{0, 0x71}}, HostKey::None},
      {"PgDn", "PageDown", "PageDown", kNone, {{0, 0x51}}, HostKey::None},
      {"keypad 8 with Num Lock", "Numpad8", "8", kNumLock, {{'8', 0x09}}, HostKey::None},
      {"keypad 8 without Num Lock", "Numpad8", "ArrowUp", kNone, {{0, 0x48}}, HostKey::None},
      {"Alt+x", "KeyX", "x", kAlt, {{0, 0x2D}}, HostKey::None},
      {"Alt+1", "Digit1", "1", kAlt, {{0, 0x78}}, HostKey::None},
      {"Ctrl+c", "KeyC", "c", kControl, {{0x03, 0x2E}}, HostKey::None},
      {"Ctrl+a on an AZERTY keyboard (the key at Q)", "KeyQ", "a", kControl, {{0x01, 0x1E}}, HostKey::None},
      {"Ctrl+1 (nothing on the PC)", "Digit1", "1", kControl, {}, HostKey::None},
      {"Shift alone", "ShiftLeft", "Shift", kShift, {}, HostKey::None},
      {"Alt+Enter", "Enter", "Enter", kAlt, {}, HostKey::FullScreen},
      {"Pause", "Pause", "Pause", kNone, {}, HostKey::Pause},
      {"Ctrl+F5", "F5", "F5", kControl, {}, HostKey::Screenshot},
      {"Ctrl+F8", "F8", "F8", kControl, {}, HostKey::Mute},
  };
  for (const DomKey& k : keys) {
    SCOPED_TRACE(k.what);
    PcKeyTranslator translator;
    const PcKeyTranslator::Result result = DomKeyDown(translator, k.code, k.key, k.modifiers, false, 0);
    // Without this key-up, a key that repeats would still be held and due at the 10 s asked for
    // below.
    DomKeyUp(translator, k.code);
    EXPECT_EQ(result.presses, k.presses);
    EXPECT_EQ(result.host_key, k.host_key);
    // The key is let go: nothing repeats.
    EXPECT_FALSE(translator.NextRepeat(10'000'000'000));
  }
}

TEST(WebKeys, HeldKeyRepeatsAtTheTypematicRateNotTheBrowsers) {
  PcKeyTranslator translator;
  EXPECT_EQ(DomKeyDown(translator, "KeyY", "y", kNone, false, 0).presses.size(), 1u);
  // The browser's own repeat at 300 ms gives no press and does not restart the delay, which still
  // counts from the key-down at 0.
  EXPECT_TRUE(DomKeyDown(translator, "KeyY", "y", kNone, true, 300'000'000).presses.empty());
  EXPECT_FALSE(translator.NextRepeat(kRepeatDelayNs - 1));
  // The first repeat is due exactly at the delay, not one nanosecond before.
  EXPECT_EQ(translator.NextRepeat(kRepeatDelayNs), (PcKeyPress{'y', 0x15}));
  // Letting go of another key changes nothing; letting go of this one ends the repeat.
  DomKeyUp(translator, "ShiftLeft");
  EXPECT_EQ(translator.NextRepeat(kRepeatDelayNs + kRepeatPeriodNs), (PcKeyPress{'y', 0x15}));
  DomKeyUp(translator, "KeyY");
  EXPECT_FALSE(translator.NextRepeat(10'000'000'000));
}

}  // namespace
