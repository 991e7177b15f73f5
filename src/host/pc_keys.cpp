/*
 * Turns key-downs and typed text into pairs of character and scan code, and repeats the key that
 * is held. KeyDown tries the host's keys first, then the presses that need no text; what neither
 * takes is left to the Text call that follows, unless Ctrl or Alt is held. swallow_text_ carries
 * that decision from KeyDown to Text, so a key's text must arrive after its key-down. Both hand
 * their press to Hold, and NextRepeat gives it out until a key-up, ReleaseAll or a new key-down
 * clears it.
 */
#include "host/pc_keys.h"

#include <cctype>
#include <iterator>
#include <string>

#include "host/key_script.h"

namespace {

// Code page 437 characters 80h to AFh and E0h to FFh (the letters and signs one can type), as Unicode.
constexpr uint16_t kCodePage437High[] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
};
constexpr uint16_t kCodePage437Top[] = {
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E,
    0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219,
    0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The index in a table is the offset from its first code: U+00E9 is entry 2 of the first table and
// gives 82h, U+00DF is entry 1 of the second and gives E1h.
std::optional<uint8_t> CodePage437Of(uint32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<uint8_t>(code_point);
  for (size_t i = 0; i < std::size(kCodePage437High); ++i)
    if (kCodePage437High[i] == code_point) return static_cast<uint8_t>(0x80 + i);
  for (size_t i = 0; i < std::size(kCodePage437Top); ++i)
    if (kCodePage437Top[i] == code_point) return static_cast<uint8_t>(0xE0 + i);
  // Control characters, 7Fh and the box-drawing range B0h to DFh also end here, as neither table
  // holds them.
  return std::nullopt;
}

struct FunctionKey {
  PcKey key;
  uint8_t plain, shifted, control, alt;  // scan codes that the BIOS reports with each modifier
};
// F11 and F12 do not continue the run of F1 to F10 in any column, so no single offset gives all
// the codes.
constexpr FunctionKey kFunctionKeys[] = {
    {PcKey::F1, 0x3B, 0x54, 0x5E, 0x68},  {PcKey::F2, 0x3C, 0x55, 0x5F, 0x69}, {PcKey::F3, 0x3D, 0x56, 0x60, 0x6A},
    {PcKey::F4, 0x3E, 0x57, 0x61, 0x6B},  {PcKey::F5, 0x3F, 0x58, 0x62, 0x6C}, {PcKey::F6, 0x40, 0x59, 0x63, 0x6D},
    {PcKey::F7, 0x41, 0x5A, 0x64, 0x6E},  {PcKey::F8, 0x42, 0x5B, 0x65, 0x6F}, {PcKey::F9, 0x43, 0x5C, 0x66, 0x70},
    {PcKey::F10, 0x44, 0x5D, 0x67, 0x71}, {PcKey::F11, 0x85, 0x87, 0x89, 0x8B}, {PcKey::F12, 0x86, 0x88, 0x8A, 0x8C},
};

struct MovementKey {
  PcKey key, keypad;  // the grey key and the keypad key that does the same with Num Lock off
  uint8_t scan;
};
constexpr MovementKey kMovementKeys[] = {
    {PcKey::Up, PcKey::Keypad8, 0x48},     {PcKey::Down, PcKey::Keypad2, 0x50},
    {PcKey::Left, PcKey::Keypad4, 0x4B},   {PcKey::Right, PcKey::Keypad6, 0x4D},
    {PcKey::Home, PcKey::Keypad7, 0x47},   {PcKey::End, PcKey::Keypad1, 0x4F},
    {PcKey::PageUp, PcKey::Keypad9, 0x49}, {PcKey::PageDown, PcKey::Keypad3, 0x51},
    {PcKey::Insert, PcKey::Keypad0, 0x52}, {PcKey::Delete, PcKey::KeypadPeriod, 0x53},
};

bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Alt with a key: AltGr types characters instead.
bool AltHeld(KeyModifiers modifiers) { return modifiers.alt && !modifiers.alt_gr; }

}  // namespace

// The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
// which a plain char above 7Fh can be.
PcKey LetterOrDigitKey(char character) {
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
  return IsLetterOrDigit(lower) ? static_cast<PcKey>(lower) : PcKey::Other;
}

HostKey HostKeyOf(PcKey key, KeyModifiers modifiers) {
  if ((key == PcKey::Enter || key == PcKey::KeypadEnter) && AltHeld(modifiers)) return HostKey::FullScreen;
  if (key == PcKey::Pause) return HostKey::Pause;
  if (modifiers.control) {
    if (key == PcKey::F5) return HostKey::Screenshot;
    if (key == PcKey::F8) return HostKey::Mute;
    if (key == PcKey::PageDown) return HostKey::NextPart;
    if (key == PcKey::PageUp) return HostKey::PreviousPart;
    if (key == PcKey::Home) return HostKey::StartScreen;
  }
  return HostKey::None;
}

std::optional<PcKeyPress> KeyDownPress(PcKey key, KeyModifiers modifiers) {
  const bool shift = modifiers.shift;
  const bool control = modifiers.control;
  const bool alt = AltHeld(modifiers);
  switch (key) {
    case PcKey::Enter:
    case PcKey::KeypadEnter:
      return PcKeyPress{static_cast<uint8_t>(control ? 0x0A : 0x0D), 0x1C};
    case PcKey::Escape:
      return PcKeyPress{0x1B, 0x01};
    case PcKey::Backspace:
      return PcKeyPress{static_cast<uint8_t>(control ? 0x7F : 0x08), 0x0E};
    case PcKey::Tab:
      return shift ? PcKeyPress{0, 0x0F} : PcKeyPress{0x09, 0x0F};
    default:
      break;
  }
  // Alt wins over Ctrl and Ctrl over Shift, so Ctrl+Shift+F1 gives 5Eh, not 54h.
  for (const FunctionKey& f : kFunctionKeys)
    if (f.key == key) return PcKeyPress{0, alt ? f.alt : control ? f.control : shift ? f.shifted : f.plain};
  // With Num Lock on, a keypad key matches nothing here or below, so its digit comes as text.
  for (const MovementKey& m : kMovementKeys)
    if (m.key == key || (m.keypad == key && !modifiers.num_lock)) return PcKeyPress{0, m.scan};
  // Keys that type characters give no text with Ctrl or Alt held: the BIOS codes of those combinations.
  const char name = static_cast<char>(key);
  // Keys numbered from 80h up fall outside both character ranges below, whether char is signed or
  // not.
  if (name >= 'a' && name <= 'z') {
    const uint8_t scan = ScanCodeOf(name);
    if (alt) return PcKeyPress{0, scan};
    // Ctrl+A to Ctrl+Z give 1 to 26: for Ctrl+C, 'c' - 'a' + 1 is 3.
    if (control) return PcKeyPress{static_cast<uint8_t>(name - 'a' + 1), scan};
  }
  // 0 is tested apart because it comes after 9 in scan code order but before 1 in ASCII; Alt+3
  // gives 78h + 2 = 7Ah.
  if (alt && name >= '0' && name <= '9')  // Alt+1 .. Alt+9, Alt+0: scan codes 78h to 81h
    return PcKeyPress{0, static_cast<uint8_t>(name == '0' ? 0x81 : 0x78 + (name - '1'))};
  if (control && key == PcKey::Space) return PcKeyPress{' ', 0x39};
  return std::nullopt;
}

std::vector<PcKeyPress> TextPresses(const char* utf8) {
  std::vector<PcKeyPress> presses;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    uint32_t code_point = *p;
    int follow = 0;
    if (*p >= 0xF0) {
      code_point = *p & 0x07;
      follow = 3;
    } else if (*p >= 0xE0) {
      code_point = *p & 0x0F;
      follow = 2;
    } else if (*p >= 0xC0) {
      code_point = *p & 0x1F;
      follow = 1;
    }
    ++p;
    // The terminating zero is no continuation byte, so a text cut short ends the loop before the
    // pointer can pass its end. The bytes C3 A9 give 3 << 6 | 29h = E9h.
    for (; follow > 0 && (*p & 0xC0) == 0x80; --follow, ++p) code_point = code_point << 6 | (*p & 0x3F);
    // The byte that broke the sequence off has not been consumed, so it is decoded next as a start
    // of its own.
    if (follow > 0) continue;  // cut short: not a character
    if (const std::optional<uint8_t> character = CodePage437Of(code_point))
      presses.push_back({*character, *character < 0x80 ? ScanCodeOf(static_cast<char>(*character)) : uint8_t{0}});
  }
  return presses;
}

void PcKeyTranslator::Hold(PcKeyPress press, uint64_t now_ns) {
  repeating_ = press;
  next_repeat_ns_ = now_ns + kRepeatDelayNs;
}

PcKeyTranslator::Result PcKeyTranslator::KeyDown(PcKey key, KeyModifiers modifiers, uint32_t physical, bool repeat,
                                                 uint64_t now_ns) {
  Result result;
  // The window system's own repeats are left out: the typematic below repeats as the PC did. Their text goes
  // with them.
  swallow_text_ = true;
  if (repeat) return result;
  down_ = physical;
  // A new key ends the repeat of the one before it, even if that one is still down or the new key
  // is the host's.
  repeating_.reset();
  result.host_key = HostKeyOf(key, modifiers);
  // swallow_text_ is still true here, so text that follows a host key is dropped too.
  if (result.host_key != HostKey::None) return result;
  if (const std::optional<PcKeyPress> press = KeyDownPress(key, modifiers)) {
    result.presses.push_back(*press);
    Hold(*press, now_ns);
    return result;
  }
  // Keys that give nothing on the PC with Ctrl or Alt held give no text either (an Alt+key text would).
  swallow_text_ = modifiers.control || AltHeld(modifiers);
  return result;
}

PcKeyTranslator::Result PcKeyTranslator::Text(const char* utf8, uint64_t now_ns) {
  Result result;
  if (swallow_text_) {
    swallow_text_ = false;
    return result;
  }
  result.presses = TextPresses(utf8);
  // Only the last character of a longer text repeats. If the key is already up, no key-up would
  // come to stop a repeat, so none is started.
  if (!result.presses.empty() && down_ != 0) Hold(result.presses.back(), now_ns);
  return result;
}

void PcKeyTranslator::KeyUp(uint32_t physical) {
  // The release of an earlier key changes nothing: with A down, then B, letting go of A leaves B
  // repeating.
  if (physical == down_) {
    down_ = 0;
    repeating_.reset();
  }
}

std::optional<PcKeyPress> PcKeyTranslator::NextRepeat(uint64_t now_ns) {
  if (!repeating_ || now_ns < next_repeat_ns_) return std::nullopt;
  // Counted from the last due time and not from now_ns, so a late caller collects the missed
  // repeats one per call. For a key held from 0, a call at 600 ms finds two due, at 500 and about
  // 591.7 ms, and a third call returns nothing.
  next_repeat_ns_ += kRepeatPeriodNs;
  return repeating_;
}

void PcKeyTranslator::ReleaseAll() {
  down_ = 0;
  repeating_.reset();
}
