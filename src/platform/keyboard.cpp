#include "keyboard.h"

#include "clock.h"
#include "host.h"

namespace {

struct KeyPress {
  uint8_t character, scan;
};

// The BIOS ring buffer: 16 slots of which one always stays free, so it holds 15 key presses.
struct KeyBuffer {
  KeyPress slots[kKeyBufferSize + 1]{};
  int head = 0, tail = 0;
  bool scan_pending = false;  // ReadKeyCode returned 0 for an extended key; its scan code comes next
  uint8_t pending_scan = 0;
} keys;

bool BufferEmpty() { return keys.head == keys.tail; }

}  // namespace

bool PushKey(uint8_t character, uint8_t scan) {
  const int next = (keys.tail + 1) % (kKeyBufferSize + 1);
  if (next == keys.head) return false;
  keys.slots[keys.tail] = {character, scan};
  keys.tail = next;
  return true;
}

bool KeyWaiting() { return keys.scan_pending || !BufferEmpty(); }

uint8_t ReadKeyCode() {
  if (keys.scan_pending) {
    keys.scan_pending = false;
    return keys.pending_scan;
  }
  while (BufferEmpty()) {
    if (Host* host = CurrentHost())
      host->WaitForKey();
    else
      IdleToNextRetrace();
  }
  const KeyPress key = keys.slots[keys.head];
  keys.head = (keys.head + 1) % (kKeyBufferSize + 1);
  if (key.character == 0) {
    keys.scan_pending = true;
    keys.pending_scan = key.scan;
  }
  return key.character;
}

void FlushKeyboard() {
  keys.head = keys.tail;
}

void ResetKeyboard() { keys = KeyBuffer{}; }
