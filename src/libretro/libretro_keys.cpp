/*
 * Translates frontend input into PC keys without keeping any state: keyboard codes by range and
 * then by table, modifier bits by mask, and gamepad buttons through a constant array that its
 * users read directly.
 */
#include "libretro_keys.h"

#include <libretro.h>

namespace {

struct RetroKey {
  unsigned retro;
  PcKey key;
};
// Letters and digits are absent because PcKeyOfRetro handles them before it searches here. The
// keypad's Enter and digits have entries of their own, so they stay distinct from the main keys.
constexpr RetroKey kRetroKeys[] = {
    {RETROK_SPACE, PcKey::Space},     {RETROK_RETURN, PcKey::Enter},     {RETROK_KP_ENTER, PcKey::KeypadEnter},
    {RETROK_ESCAPE, PcKey::Escape},   {RETROK_BACKSPACE, PcKey::Backspace}, {RETROK_TAB, PcKey::Tab},
    {RETROK_PAUSE, PcKey::Pause},     {RETROK_F1, PcKey::F1},            {RETROK_F2, PcKey::F2},
    {RETROK_F3, PcKey::F3},           {RETROK_F4, PcKey::F4},            {RETROK_F5, PcKey::F5},
    {RETROK_F6, PcKey::F6},           {RETROK_F7, PcKey::F7},            {RETROK_F8, PcKey::F8},
    {RETROK_F9, PcKey::F9},           {RETROK_F10, PcKey::F10},          {RETROK_F11, PcKey::F11},
    {RETROK_F12, PcKey::F12},         {RETROK_UP, PcKey::Up},            {RETROK_DOWN, PcKey::Down},
    {RETROK_LEFT, PcKey::Left},       {RETROK_RIGHT, PcKey::Right},      {RETROK_HOME, PcKey::Home},
    {RETROK_END, PcKey::End},         {RETROK_PAGEUP, PcKey::PageUp},    {RETROK_PAGEDOWN, PcKey::PageDown},
    {RETROK_INSERT, PcKey::Insert},   {RETROK_DELETE, PcKey::Delete},    {RETROK_KP0, PcKey::Keypad0},
    {RETROK_KP1, PcKey::Keypad1},     {RETROK_KP2, PcKey::Keypad2},      {RETROK_KP3, PcKey::Keypad3},
    {RETROK_KP4, PcKey::Keypad4},     {RETROK_KP5, PcKey::Keypad5},      {RETROK_KP6, PcKey::Keypad6},
    {RETROK_KP7, PcKey::Keypad7},     {RETROK_KP8, PcKey::Keypad8},      {RETROK_KP9, PcKey::Keypad9},
    {RETROK_KP_PERIOD, PcKey::KeypadPeriod},
};

}  // namespace

PcKey PcKeyOfRetro(unsigned keycode) {
  // The cast relies on PcKey numbering letters and digits as libretro does, by lower-case ASCII:
  // RETROK_a is 97 and becomes PcKey value 97.
  if ((keycode >= RETROK_a && keycode <= RETROK_z) || (keycode >= RETROK_0 && keycode <= RETROK_9))
    return static_cast<PcKey>(keycode);
  for (const RetroKey& k : kRetroKeys)
    if (k.retro == keycode) return k.key;
  // A code without an entry, such as a shift key's, still yields a key.
  return PcKey::Other;
}

// Modifiers combine freely: 0x0005 sets shift and alt. Bits not tested here, such as caps lock,
// are dropped.
KeyModifiers ModifiersOfRetro(uint16_t modifiers) {
  KeyModifiers result;
  result.shift = modifiers & RETROKMOD_SHIFT;
  result.control = modifiers & RETROKMOD_CTRL;
  result.alt = modifiers & RETROKMOD_ALT;
  result.num_lock = modifiers & RETROKMOD_NUMLOCK;
  return result;
}

// The header's extern declaration gives this const array external linkage. Removing a row without
// changing the size would leave a zeroed entry, and button 0 is B.
const PadKey kPadKeys[12] = {
    {RETRO_DEVICE_ID_JOYPAD_A, 'y'},     {RETRO_DEVICE_ID_JOYPAD_B, 'n'},      {RETRO_DEVICE_ID_JOYPAD_UP, '6'},
    {RETRO_DEVICE_ID_JOYPAD_RIGHT, '5'}, {RETRO_DEVICE_ID_JOYPAD_DOWN, '4'},   {RETRO_DEVICE_ID_JOYPAD_LEFT, '3'},
    {RETRO_DEVICE_ID_JOYPAD_L, '2'},     {RETRO_DEVICE_ID_JOYPAD_R, '1'},      {RETRO_DEVICE_ID_JOYPAD_START, ' '},
    {RETRO_DEVICE_ID_JOYPAD_SELECT, ' '}, {RETRO_DEVICE_ID_JOYPAD_X, ' '},     {RETRO_DEVICE_ID_JOYPAD_Y, ' '},
};
