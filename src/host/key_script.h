// The --keys script: key presses and the retraces at which they arrive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ScriptedKey {
  uint64_t retrace;  // 0: waiting at the start
  uint8_t character;
  uint8_t scan;
};

// Words separated by blanks: a printable character, a key name (space, enter, esc, tab, backspace, f1..f10,
// up, down, left, right, home, end, pgup, pgdn, ins, del, alt+LETTER) or @N (the keys after it arrive at retrace
// N, at most a day of retraces: 6,048,000). False with a message naming the bad word.
bool ParseKeyScript(const std::string& script, std::vector<ScriptedKey>* keys, std::string* error);

// The PC keyboard's scan code of a printable character (the key that types it), 0 when there is none.
uint8_t ScanCodeOf(char character);
