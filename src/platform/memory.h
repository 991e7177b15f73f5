// Conventional memory of the emulated machine, reserved and released in 16-byte paragraphs.
#pragma once
#include <cstdint>

constexpr uint32_t kParagraphBytes = 16;
constexpr uint32_t kDefaultFreeMemoryKb = 600;  // a DOS 5 machine with DOS loaded high and few TSRs
constexpr uint32_t kMostFreeMemoryKb = 1024;     // the most a machine is given (--memory): its first megabyte

// Sets the free conventional memory (the host's --memory), releasing nothing.
void SetFreeMemoryKb(uint32_t kb);
// Program start: every block released, this much memory free (part of the machine's reset).
void ResetMemory(uint32_t free_kb);
uint32_t FreeParagraphs();

// A block of that many paragraphs, zero-filled, or nullptr when the free memory is too small.
void* ReserveParagraphs(uint32_t paragraphs);
// Gives a block back; nullptr is ignored.
void ReleaseParagraphs(void* block);
