/*
 * Translates the text of --keys into key presses, each with its retrace, character code and scan
 * code. ParseKeyScript takes one word at a time: @N sets the retrace for the keys after it, a
 * single printable character gets its scan code from ScanCodeOf, and longer words are looked up by
 * name. "a @140 Enter alt+x" gives a at retrace 0, then Enter and Alt+X at 140.
 */
#include "host/key_script.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/clock.h"

namespace {

// A key that arrives later than a day of retraces after the start would keep a headless run going for hours.
constexpr uint64_t kLatestKeyRetrace = 86400 * kRetracesPerSecond;

// Scan codes of the PC/AT keyboard (set 1), as the BIOS puts them beside the character code.
constexpr const char* kScanRows[] = {
    "\x02" "1!", "\x03" "2@", "\x04" "3#", "\x05" "4$", "\x06" "5%", "\x07" "6^", "\x08" "7&", "\x09" "8*",
    "\x0A" "9(", "\x0B" "0)", "\x0C" "-_", "\x0D" "=+", "\x10" "qQ", "\x11" "wW", "\x12" "eE", "\x13" "rR",
    "\x14" "tT", "\x15" "yY", "\x16" "uU", "\x17" "iI", "\x18" "oO", "\x19" "pP", "\x1A" "[{", "\x1B" "]}",
    "\x1E" "aA", "\x1F" "sS", "\x20" "dD", "\x21" "fF", "\x22" "gG", "\x23" "hH", "\x24" "jJ", "\x25" "kK",
    "\x26" "lL", "\x27" ";:", "\x28" "'\"", "\x29" "`~", "\x2B" "\\|", "\x2C" "zZ", "\x2D" "xX", "\x2E" "cC",
    "\x2F" "vV", "\x30" "bB", "\x31" "nN", "\x32" "mM", "\x33" ",<", "\x34" ".>", "\x35" "/?", "\x39" "  ",
};

// A key that types no character has character 0, so only its scan code tells it from the others.
struct NamedKey {
  const char* name;
  uint8_t character, scan;
};
constexpr NamedKey kNamedKeys[] = {
    {"space", ' ', 0x39}, {"enter", 0x0D, 0x1C}, {"esc", 0x1B, 0x01},  {"tab", 0x09, 0x0F},
    {"backspace", 0x08, 0x0E}, {"f1", 0, 0x3B},  {"f2", 0, 0x3C},      {"f3", 0, 0x3D},
    {"f4", 0, 0x3E},      {"f5", 0, 0x3F},       {"f6", 0, 0x40},      {"f7", 0, 0x41},
    {"f8", 0, 0x42},      {"f9", 0, 0x43},       {"f10", 0, 0x44},     {"up", 0, 0x48},
    {"down", 0, 0x50},    {"left", 0, 0x4B},     {"right", 0, 0x4D},   {"home", 0, 0x47},
    {"end", 0, 0x4F},     {"pgup", 0, 0x49},     {"pgdn", 0, 0x51},    {"ins", 0, 0x52},
    {"del", 0, 0x53},
};

}  // namespace

uint8_t ScanCodeOf(char character) {
  // A row holds the scan code, then the key's characters without and with Shift, so 1 and ! both
  // give 0x02.
  for (const char* row : kScanRows)
    if (row[1] == character || row[2] == character) return static_cast<uint8_t>(row[0]);
  return 0;
}

// Keys are stored in script order, not sorted by retrace, and @N may go back to a smaller number.
// On failure, keys still holds those read before the bad word.
bool ParseKeyScript(const std::string& script, std::vector<ScriptedKey>* keys, std::string* error) {
  constexpr const char* kBlanks = " \t\n\v\f\r";
  keys->clear();
  uint64_t retrace = 0;
  for (size_t begin = script.find_first_not_of(kBlanks); begin != std::string::npos;
       begin = script.find_first_not_of(kBlanks, begin)) {
    const size_t end = script.find_first_of(kBlanks, begin);
    const std::string word = script.substr(begin, end - begin);  // to the end when end is npos
    // After the last word this is npos, from which the next search finds nothing, and the loop
    // ends.
    begin = end;
    // A lone @ is not a retrace mark but the key itself, handled below as a printable character.
    if (word.size() > 1 && word[0] == '@') {
      const std::string digits = word.substr(1);
      // The limit of 12 digits keeps std::stoull from overflowing and throwing; the limit of a day
      // is tested on the number itself.
      if (digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos) {
        *error = "bad retrace number in --keys: " + word;
        return false;
      }
      retrace = std::stoull(digits);
      if (retrace > kLatestKeyRetrace) {
        *error = "retrace number in --keys beyond a day of retraces (" + std::to_string(kLatestKeyRetrace) +
                 "): " + word;
        return false;
      }
      continue;
    }
    // A single character keeps its case: A and a share a scan code but differ in the character
    // code. The space separates words, so it has to be written by name.
    if (word.size() == 1 && std::isprint(static_cast<unsigned char>(word[0]))) {
      keys->push_back({retrace, static_cast<uint8_t>(word[0]), ScanCodeOf(word[0])});
      continue;
    }
    // Names are matched without regard to case, so PgUp and ALT+X work; the error message keeps
    // the word as it was typed.
    std::string lower;
    for (char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool known = false;
    for (const NamedKey& key : kNamedKeys)
      if (lower == key.name) {
        keys->push_back({retrace, key.character, key.scan});
        known = true;
      }
    // Letters only: alt+1 is refused as an unknown key.
    if (!known && lower.size() == 5 && lower.compare(0, 4, "alt+") == 0 && std::isalpha(lower[4])) {
      keys->push_back({retrace, 0, ScanCodeOf(lower[4])});  // Alt+letter: no character, the letter's scan code
      known = true;
    }
    if (!known) {
      *error = "unknown key in --keys: " + word;
      return false;
    }
  }
  return true;
}
