// The window host's key translation from SDL's events, with the typematic repeat.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "window/sdl_keys.h"

namespace {

SDL_Event KeyDown(SDL_Keycode key, uint16_t modifiers = KMOD_NONE, bool repeat = false) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  // The mask keeps the value below 512, the size of SDL's scancode range: SDLK_y stays 0x79, and
  // SDLK_F1, 0x4000003A, becomes 0x3A.
  event.key.keysym.scancode = static_cast<SDL_Scancode>(key & 0x1FF);  // one physical key per key code
  event.key.keysym.mod = modifiers;
  event.key.repeat = repeat;
  return event;
}

// Built from KeyDown so that press and release carry the same key code and scancode. The modifiers
// are none, even for a key that was pressed with Shift or Alt.
SDL_Event KeyUp(SDL_Keycode key) {
  SDL_Event event = KeyDown(key);
  event.type = SDL_KEYUP;
  return event;
}

SDL_Event Text(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // The event starts zeroed and the copy leaves the last byte alone, so the text is terminated
  // even when it is cut.
  std::strncpy(event.text.text, text, sizeof event.text.text - 1);
  return event;
}

// What a key typed into the window puts into the keyboard buffer: its key-down and, as SDL sends it, the text.
struct TypedKey {
  const char* what;
  SDL_Keycode key;
  uint16_t modifiers;
  const char* text;  // the text event that SDL sends after the key-down, or nullptr
  // Each press is a character and then a PC scan code. The character is 0 for keys such as F1, and
  // an empty list means the key must deliver nothing.
  std::vector<PcKeyPress> presses;
  HostKey host_key;
};

TEST(WindowKeys, EachKeyArrivesOnceAsThePcDeliveredIt) {
  // Letters and digits expect the character from the text event with the scan code of a PC key, as
  // {'y', 0x15}. The umlaut and sharp s arrive as UTF-8 and are expected as their code page 437
  // bytes, 0x84 and 0xE1, with scan code 0. Function keys change scan code with the modifier: F1
  // is 0x3B, with Shift 0x54, with Ctrl 0x5E.
  const TypedKey keys[] = {
      {"y", SDLK_y, KMOD_NONE, "y", {{'y', 0x15}}, HostKey::None},
      {"Y", SDLK_y, KMOD_LSHIFT, "Y", {{'Y', 0x15}}, HostKey::None},
      {"6", SDLK_6, KMOD_NONE, "6", {{'6', 0x07}}, HostKey::None},
      {"!", SDLK_1, KMOD_LSHIFT, "!", {{'!', 0x02}}, HostKey::None},
      {"space", SDLK_SPACE, KMOD_NONE, " ", {{' ', 0x39}}, HostKey::None},
      {"keypad 8 with Num Lock", SDLK_KP_8, KMOD_NUM, "8", {{'8', 0x09}}, HostKey::None},
      {"a umlaut", SDLK_QUOTE, KMOD_NONE, "\xC3\xA4", {{0x84, 0}}, HostKey::None},
      {"sharp s", SDLK_MINUS, KMOD_NONE, "\xC3\x9F", {{0xE1, 0}}, HostKey::None},
      {"euro sign (not in code page 437)", SDLK_e, KMOD_MODE, "\xE2\x82\xAC", {}, HostKey::None},
      {"Enter", SDLK_RETURN, KMOD_NONE, nullptr, {{0x0D, 0x1C}}, HostKey::None},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, nullptr, {{0x0D, 0x1C}}, HostKey::None},
      {"Esc", SDLK_ESCAPE, KMOD_NONE, nullptr, {{0x1B, 0x01}}, HostKey::None},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, nullptr, {{0x08, 0x0E}}, HostKey::None},
      {"Tab", SDLK_TAB, KMOD_NONE, nullptr, {{0x09, 0x0F}}, HostKey::None},
      {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, nullptr, {{0, 0x0F}}, HostKey::None},
      {"F1", SDLK_F1, KMOD_NONE, nullptr, {{0, 0x3B}}, HostKey::None},
      {"F10", SDLK_F10, KMOD_NONE, nullptr, {{0, 0x44}}, HostKey::None},
      {"Shift+F1", SDLK_F1, KMOD_LSHIFT, nullptr, {{0, 0x54}}, HostKey::None},
      {"Ctrl+F1", SDLK_F1, KMOD_LCTRL, nullptr, {{0, 0x5E}}, HostKey::None},
      {"Alt+F10", SDLK_F10, KMOD_LALT, nullptr, {{0, 0x71}}, HostKey::None},
      {"Up", SDLK_UP, KMOD_NONE, nullptr, {{0, 0x48}}, HostKey::None},
      {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, nullptr, {{0, 0x51}}, HostKey::None},
      {"Del", SDLK_DELETE, KMOD_NONE, nullptr, {{0, 0x53}}, HostKey::None},
      {"keypad 8 without Num Lock", SDLK_KP_8, KMOD_NONE, nullptr, {{0, 0x48}}, HostKey::None},
      {"Alt+x (SDL sends its text too)", SDLK_x, KMOD_LALT, "x", {{0, 0x2D}}, HostKey::None},
      {"Alt+1", SDLK_1, KMOD_LALT, "1", {{0, 0x78}}, HostKey::None},
      {"Ctrl+c", SDLK_c, KMOD_LCTRL, nullptr, {{0x03, 0x2E}}, HostKey::None},
      {"Ctrl+1 (nothing on the PC)", SDLK_1, KMOD_LCTRL, nullptr, {}, HostKey::None},
      {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, nullptr, {}, HostKey::None},
      {"AltGr+q", SDLK_q, KMOD_MODE, "@", {{'@', 0x03}}, HostKey::None},
      {"Alt+Enter", SDLK_RETURN, KMOD_LALT, nullptr, {}, HostKey::FullScreen},
      {"Pause", SDLK_PAUSE, KMOD_NONE, nullptr, {}, HostKey::Pause},
      {"Alt+Pause", SDLK_PAUSE, KMOD_LALT, nullptr, {}, HostKey::Pause},
      {"Ctrl+F5", SDLK_F5, KMOD_LCTRL, nullptr, {}, HostKey::Screenshot},
      {"Ctrl+F8", SDLK_F8, KMOD_LCTRL, nullptr, {}, HostKey::Mute},
  };
  for (const TypedKey& k : keys) {
    SCOPED_TRACE(k.what);
    // A new translator for each row, so no held key or waiting text carries over from the row
    // before.
    PcKeyTranslator translator;
    std::vector<PcKeyPress> presses;
    HostKey host_key = HostKey::None;
    // The list has a text event in every case, since its length is fixed; the check below skips it
    // for keys that send none.
    for (const SDL_Event& event : {KeyDown(k.key, k.modifiers), Text(k.text ? k.text : ""), KeyUp(k.key)}) {
      if (event.type == SDL_TEXTINPUT && !k.text) continue;
      const PcKeyTranslator::Result result = SdlKeyEvent(translator, event, 0);
      // Presses are gathered over all the events of the key, so one delivered both at the key-down
      // and at its text would show up twice and fail. Alt+x tests this: its text "x" must add
      // nothing to {0, 0x2D}.
      presses.insert(presses.end(), result.presses.begin(), result.presses.end());
      // Only a real host key is stored, so a later event that returns None does not wipe it out.
      if (result.host_key != HostKey::None) host_key = result.host_key;
    }
    EXPECT_EQ(presses, k.presses);
    EXPECT_EQ(host_key, k.host_key);
  }
}

// Time is passed in as nanoseconds, so the test steps through the delay and the repeat period
// exactly, without waiting.
TEST(WindowKeys, HeldKeyRepeatsAtTheTypematicRateNotTheWindowSystems) {
  PcKeyTranslator translator;
  SdlKeyEvent(translator, KeyDown(SDLK_y), 0);
  // The press of a character key is counted at its text event, here still at time 0, from which
  // the repeat delay runs.
  EXPECT_EQ(SdlKeyEvent(translator, Text("y"), 0).presses.size(), 1u);
  // The window system's own repeats give nothing.
  EXPECT_TRUE(SdlKeyEvent(translator, KeyDown(SDLK_y, KMOD_NONE, true), 300'000'000).presses.empty());
  EXPECT_TRUE(SdlKeyEvent(translator, Text("y"), 300'000'000).presses.empty());
  // The first repeat is due exactly at the delay and not a nanosecond sooner.
  EXPECT_FALSE(translator.NextRepeat(kRepeatDelayNs - 1));
  EXPECT_EQ(translator.NextRepeat(kRepeatDelayNs), (PcKeyPress{'y', 0x15}));
  // Taking a repeat sets the next one a full period later, so just before that there is nothing.
  EXPECT_FALSE(translator.NextRepeat(kRepeatDelayNs + kRepeatPeriodNs - 1));
  // A second behind: the presses of that second come one after another.
  int repeats = 0;
  while (translator.NextRepeat(kRepeatDelayNs + 1'000'000'000)) ++repeats;
  // The repeat at the delay itself was taken above. At 10.9 a second a period is about 92 ms, so
  // ten more fit into the second (about 917 ms) and an eleventh would need about 1,009 ms. The
  // loop ends because NextRepeat returns nothing once it has caught up.
  EXPECT_EQ(repeats, 10);  // 10.9 a second
  SdlKeyEvent(translator, KeyUp(SDLK_y), 2'000'000'000);
  // Asked eight seconds after the release, so a repeat still running would surely be due.
  EXPECT_FALSE(translator.NextRepeat(10'000'000'000));

  // Keys without a character repeat too; a host key does not; letting go of another key changes nothing.
  SdlKeyEvent(translator, KeyDown(SDLK_DOWN), 0);
  // Shift is not the key that repeats, so its release must leave the Down key's repeat running.
  SdlKeyEvent(translator, KeyUp(SDLK_LSHIFT), 0);
  EXPECT_EQ(translator.NextRepeat(kRepeatDelayNs), (PcKeyPress{0, 0x50}));
  // Ends the repeat without a key-up for Down; the check comes a full period after the last
  // repeat, when the next one would be due.
  translator.ReleaseAll();
  EXPECT_FALSE(translator.NextRepeat(kRepeatDelayNs + kRepeatPeriodNs));
  // Ctrl+F5 is the screenshot key, which acts on the host, so holding it must put nothing into the
  // keyboard buffer.
  SdlKeyEvent(translator, KeyDown(SDLK_F5, KMOD_LCTRL), 0);
  EXPECT_FALSE(translator.NextRepeat(10'000'000'000));
}

}  // namespace
