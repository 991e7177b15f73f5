/*
 * Feeds browser key events to a PcKeyTranslator. A key-down passes on the key and, if the event's
 * key value is one character, that character as text as well; the presses of both come back in one
 * list. A key-up passes only a number hashed from the code, so it must bring the same code as its
 * key-down.
 */
#include "web/dom_keys.h"

#include <string>

namespace {

// The DOM's names of the keys that are not letters or digits.
struct DomKey {
  std::string_view code;
  PcKey key;
};
constexpr DomKey kDomKeys[] = {
    {"Space", PcKey::Space},         {"Enter", PcKey::Enter},         {"NumpadEnter", PcKey::KeypadEnter},
    {"Escape", PcKey::Escape},       {"Backspace", PcKey::Backspace}, {"Tab", PcKey::Tab},
    {"Pause", PcKey::Pause},         {"F1", PcKey::F1},               {"F2", PcKey::F2},
    {"F3", PcKey::F3},               {"F4", PcKey::F4},               {"F5", PcKey::F5},
    {"F6", PcKey::F6},               {"F7", PcKey::F7},               {"F8", PcKey::F8},
    {"F9", PcKey::F9},               {"F10", PcKey::F10},             {"F11", PcKey::F11},
    {"F12", PcKey::F12},             {"ArrowUp", PcKey::Up},          {"ArrowDown", PcKey::Down},
    {"ArrowLeft", PcKey::Left},      {"ArrowRight", PcKey::Right},    {"Home", PcKey::Home},
    {"End", PcKey::End},             {"PageUp", PcKey::PageUp},       {"PageDown", PcKey::PageDown},
    {"Insert", PcKey::Insert},       {"Delete", PcKey::Delete},       {"Numpad0", PcKey::Keypad0},
    {"Numpad1", PcKey::Keypad1},     {"Numpad2", PcKey::Keypad2},     {"Numpad3", PcKey::Keypad3},
    {"Numpad4", PcKey::Keypad4},     {"Numpad5", PcKey::Keypad5},     {"Numpad6", PcKey::Keypad6},
    {"Numpad7", PcKey::Keypad7},     {"Numpad8", PcKey::Keypad8},     {"Numpad9", PcKey::Keypad9},
    {"NumpadDecimal", PcKey::KeypadPeriod},
};

}  // namespace

PcKey PcKeyOfDom(std::string_view code, std::string_view key) {
  // The typed character goes before the key's place, so the user's layout decides: on a French
  // keyboard "KeyQ" with the value "a" is the A key.
  if (key.size() == 1 && LetterOrDigitKey(key[0]) != PcKey::Other) return LetterOrDigitKey(key[0]);
  // The code names the key's place on a US keyboard: "KeyQ", "Digit1".
  if (code.size() == 4 && code.substr(0, 3) == "Key") return LetterOrDigitKey(code[3]);
  // Reached when the typed character is no plain letter or digit: "Digit1" with "!" is still the 1
  // key.
  if (code.size() == 6 && code.substr(0, 5) == "Digit") return LetterOrDigitKey(code[5]);
  for (const DomKey& k : kDomKeys)
    if (k.code == code) return k.key;
  return PcKey::Other;
}

namespace {

// Names the physical key for its key-up: FNV-1a of its code, never 0.
uint32_t DomPhysicalKey(std::string_view code) {
  uint32_t hash = 2166136261u;
  for (const char c : code) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return hash ? hash : 1;
}

// One Unicode character in UTF-8 (a key value like "Enter" or "Shift" names a key instead).
bool IsOneCharacter(std::string_view text) {
  if (text.empty()) return false;
  const auto lead = static_cast<uint8_t>(text[0]);
  // The first byte tells the length in UTF-8: 0xC3 starts two bytes, so "ä" passes, while "F1"
  // starts with a one-byte character but has two bytes and fails.
  const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  return text.size() == length;
}

}  // namespace

PcKeyTranslator::Result DomKeyDown(PcKeyTranslator& translator, std::string_view code, std::string_view key,
                                   KeyModifiers modifiers, bool repeat, uint64_t now_ns) {
  PcKeyTranslator::Result result =
      translator.KeyDown(PcKeyOfDom(code, key), modifiers, DomPhysicalKey(code), repeat, now_ns);
  if (IsOneCharacter(key)) {
    // A string_view need not end in a zero byte, so the text is copied to get a C string.
    const std::string text(key);
    const PcKeyTranslator::Result typed = translator.Text(text.c_str(), now_ns);
    result.presses.insert(result.presses.end(), typed.presses.begin(), typed.presses.end());
  }
  return result;
}

// Only the code is used, as the key value can change while the key is held, for example when Shift
// is let go first.
void DomKeyUp(PcKeyTranslator& translator, std::string_view code) { translator.KeyUp(DomPhysicalKey(code)); }
