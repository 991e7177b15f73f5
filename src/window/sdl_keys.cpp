/*
 * Turns SDL's key codes, modifier bits and events into calls on a PcKeyTranslator that the caller
 * owns. SdlKeyEvent is the way in for events and uses the two conversions for a key press. Nothing
 * is remembered here between events: which keys are down is the translator's business.
 */
#include "window/sdl_keys.h"

namespace {

struct SdlKey {
  SDL_Keycode sdl;
  PcKey key;
};
// PcKeyOfSdl searches this from the front, so a code listed twice would give its first entry.
// Letters and digits are left out because they are handled before the search.
constexpr SdlKey kSdlKeys[] = {
    {SDLK_SPACE, PcKey::Space},       {SDLK_RETURN, PcKey::Enter},       {SDLK_KP_ENTER, PcKey::KeypadEnter},
    {SDLK_ESCAPE, PcKey::Escape},     {SDLK_BACKSPACE, PcKey::Backspace}, {SDLK_TAB, PcKey::Tab},
    {SDLK_PAUSE, PcKey::Pause},       {SDLK_F1, PcKey::F1},              {SDLK_F2, PcKey::F2},
    {SDLK_F3, PcKey::F3},             {SDLK_F4, PcKey::F4},              {SDLK_F5, PcKey::F5},
    {SDLK_F6, PcKey::F6},             {SDLK_F7, PcKey::F7},              {SDLK_F8, PcKey::F8},
    {SDLK_F9, PcKey::F9},             {SDLK_F10, PcKey::F10},            {SDLK_F11, PcKey::F11},
    {SDLK_F12, PcKey::F12},           {SDLK_UP, PcKey::Up},              {SDLK_DOWN, PcKey::Down},
    {SDLK_LEFT, PcKey::Left},         {SDLK_RIGHT, PcKey::Right},        {SDLK_HOME, PcKey::Home},
    {SDLK_END, PcKey::End},           {SDLK_PAGEUP, PcKey::PageUp},      {SDLK_PAGEDOWN, PcKey::PageDown},
    {SDLK_INSERT, PcKey::Insert},     {SDLK_DELETE, PcKey::Delete},      {SDLK_KP_0, PcKey::Keypad0},
    {SDLK_KP_1, PcKey::Keypad1},      {SDLK_KP_2, PcKey::Keypad2},       {SDLK_KP_3, PcKey::Keypad3},
    {SDLK_KP_4, PcKey::Keypad4},      {SDLK_KP_5, PcKey::Keypad5},       {SDLK_KP_6, PcKey::Keypad6},
    {SDLK_KP_7, PcKey::Keypad7},      {SDLK_KP_8, PcKey::Keypad8},       {SDLK_KP_9, PcKey::Keypad9},
    {SDLK_KP_PERIOD, PcKey::KeypadPeriod},
};

}  // namespace

PcKey PcKeyOfSdl(SDL_Keycode key) {
  // SDL's codes for these keys are the ASCII values of the unshifted characters (SDLK_a is 97), so
  // the cast holds only while PcKey numbers its letters and digits the same way.
  if ((key >= SDLK_a && key <= SDLK_z) || (key >= SDLK_0 && key <= SDLK_9)) return static_cast<PcKey>(key);
  for (const SdlKey& k : kSdlKeys)
    if (k.sdl == key) return k.key;
  return PcKey::Other;
}

KeyModifiers ModifiersOfSdl(uint16_t modifiers) {
  KeyModifiers result;
  result.shift = modifiers & KMOD_SHIFT;
  result.control = modifiers & KMOD_CTRL;
  // KMOD_ALT covers the left and the right Alt key; alt_gr below comes from KMOD_MODE alone.
  result.alt = modifiers & KMOD_ALT;
  result.alt_gr = modifiers & KMOD_MODE;
  result.num_lock = modifiers & KMOD_NUM;
  return result;
}

PcKeyTranslator::Result SdlKeyEvent(PcKeyTranslator& keys, const SDL_Event& event, uint64_t now_ns) {
  switch (event.type) {
    case SDL_KEYDOWN:
      return keys.KeyDown(PcKeyOfSdl(event.key.keysym.sym), ModifiersOfSdl(event.key.keysym.mod),
                          event.key.keysym.scancode, event.key.repeat, now_ns);
    case SDL_TEXTINPUT:
      return keys.Text(event.text.text, now_ns);
    case SDL_KEYUP:
      // A release is matched by scancode, the physical key given at its press, so it still finds
      // that press when the layout has changed in between.
      keys.KeyUp(event.key.keysym.scancode);
      return {};
    default:
      return {};
  }
}
