// The BIOS keyboard buffer: fifteen key presses, each a character code and a scan code.
#pragma once
#include <cstdint>

constexpr int kKeyBufferSize = 15;

// True when a key press waits in the buffer; it stays there.
bool KeyWaiting();
// Waits for a key press and takes it: its character code, or for a key without one 0 and, on the next call,
// its scan code.
uint8_t ReadKeyCode();
// Discards every waiting key press (DOS function 0Ch without a follow-up function).
void FlushKeyboard();

// For the hosts: a key press arrives. A full buffer drops it, as the BIOS did (with a beep). False when dropped.
bool PushKey(uint8_t character, uint8_t scan);
// Empties the buffer and any half-read extended key (part of the machine's reset).
void ResetKeyboard();
