// Shade bobs: a 19 x 19 shape stamped again and again along a recorded path onto a black screen. A stamp lowers
// the colour index of every pixel under the shape's mask by a fixed amount (and turns 0 into 255), so where the
// path crosses itself the indices run down further and the trail builds up bands in the variant's palette.
//
// The stamps go straight into the shown window, unpaced: the variant runs as fast as the machine draws, with one
// key test per step, and holds the finished picture for about 2.5 seconds.
#include <array>
#include <cstdint>

#include "data/records.h"
#include "display/vga.h"
#include "effects/effects.h"
#include "effects/sequencer_calls.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/memory.h"

namespace {

using catalogue::kBobPictureRecords;
constexpr uint32_t kPictureRowBytes = 320;
constexpr int kBobSize = 19;
constexpr uint32_t kPathBufferParagraphs = 6000;  // 96,000 bytes; the longest path is 64,000
constexpr uint32_t kHoldMs = 2500;

// The first 62 records of the variant's picture: its palette and the top rows, whose top-left 19 x 19 bytes are
// the bob's mask. Like the old program's picture buffer this is the program's own data, not reserved memory; a
// picture file that ends early leaves the bytes it did not reach as the previous variant left them.
std::array<uint8_t, kBobPictureRecords * kRecordBytes> BobPicture{};

// The path of the running variant, from its first byte. Obtained by variant 1, kept by variants 1 to 4 and
// released by variant 5, so the variants must run in the order 1 to 5.
uint8_t* PathBuffer = nullptr;

uint16_t PathEntry(uint32_t index) {
  return static_cast<uint16_t>(PathBuffer[2 * index] | PathBuffer[2 * index + 1] << 8);
}

// The hold: up to 2,500 delays of 1 ms, each followed by the key test.
void HoldPicture() {
  for (uint32_t i = 0; i < kHoldMs; ++i) {
    DelayMs(1);
    if (KeyWaiting()) return;
  }
}

}  // namespace

void ResetShadeBobs() {
  BobPicture.fill(0);
  PathBuffer = nullptr;
}

// Stamps the mask once at a screen offset: each masked pixel goes from 0 to 255, otherwise down by k (modulo 256).
// Offsets are linear and wrap at 64 KB, so a stamp near the right edge goes on at the left one row lower and one
// that runs off the bottom of the window comes back at the top; pixels from 64,000 on are not shown and dropped.
// It has external linkage so that the tests can stamp with it directly.
void StampBob(uint16_t offset, uint8_t k) {
  for (int r = 0; r < kBobSize; ++r) {
    const uint8_t* mask_row = BobPicture.data() + kPicturePixelByte + r * kPictureRowBytes;
    for (int c = 0; c < kBobSize; ++c) {
      if (mask_row[c] == 0) continue;  // a hole
      const auto at = static_cast<uint16_t>(offset + r * kScreenWidth + c);
      if (at >= kScreenBytes) continue;
      const uint8_t p = ReadScreen(at);
      WriteScreen(at, p == 0 ? 255 : static_cast<uint8_t>(p - k));
    }
  }
}

void ShadeBobs(int variant) {
  if (variant < 1 || variant > 5) return;
  const catalogue::BobVariant& v = catalogue::kBobVariants[variant - 1];

  SetGraphicsMode();
  LoadChunk(catalogue::kPictureFile, catalogue::SlotRecord(v.picture_slot), kBobPictureRecords, BobPicture.data());
  SetPaletteBlock(BobPicture.data() + kPicturePaletteByte);
  if (variant == 1) {
    PathBuffer = static_cast<uint8_t*>(ReserveParagraphs(kPathBufferParagraphs));
    if (!PathBuffer) AbortOutOfMemory();
  }
  // A path file that ends early leaves the entries it did not reach as the buffer held them; every entry read
  // lies in the first 64,000 bytes of the buffer.
  LoadChunk(catalogue::kPathFile, v.path.first_record, v.path.records, PathBuffer);

  uint32_t position = v.first_entry;
  bool key = false;
  for (uint32_t step = 0; step < v.steps && !key; ++step) {
    for (uint32_t stamp = 0; stamp < v.stamps_per_step; ++stamp)
      StampBob(static_cast<uint16_t>(PathEntry(position++) + v.addend), v.k);
    key = KeyWaiting();
  }
  if (!key) HoldPicture();

  if (variant == 5) {
    ReleaseParagraphs(PathBuffer);
    PathBuffer = nullptr;
  }
}
