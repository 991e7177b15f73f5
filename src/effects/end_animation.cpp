// The flashing end animation: nine rectangles cut from the top of three pictures, each drawn right after a
// retrace, held for 20 ms and up to the next retrace, then the whole screen cleared, so the picture flickers
// against black. The loop of nine frames runs 200 times, or until a key waits at the end of a loop.
#include <cstdint>

#include "data/records.h"
#include "display/vga.h"
#include "effects/effects.h"
#include "effects/sequencer_calls.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/memory.h"

namespace {

constexpr uint32_t kPictureParagraphs = 3200;  // 51,200 bytes: 400 records, picture rows 0..156 whole
static_assert(kPictureParagraphs * 16 == catalogue::kEndPictureRecords * kRecordBytes);
constexpr uint32_t kFrameDelayMs = 20;
constexpr int32_t kLastCycle = 199;

void CopyFrame(const catalogue::EndFrame& frame, const uint8_t* picture) {
  for (int r = 0; r < frame.height; ++r) {
    const int source = kPicturePixelByte + kScreenWidth * r + frame.source_x;
    const int target = kScreenWidth * (frame.screen_y + r) + frame.screen_x;
    CopyToScreen(static_cast<uint16_t>(target), picture + source, static_cast<uint32_t>(frame.width));
  }
}

}  // namespace

void EndAnimation() {
  uint8_t* end_pictures[3] = {};
  for (uint8_t*& buffer : end_pictures) {
    buffer = static_cast<uint8_t*>(ReserveParagraphs(kPictureParagraphs));
    if (!buffer) AbortOutOfMemory();
  }
  SetGraphicsMode();
  const auto load = [&end_pictures](int i) {
    const catalogue::Chunk& chunk = catalogue::kEndPictureChunks[i];
    LoadChunk(catalogue::kPictureFile, chunk.first_record, chunk.records, end_pictures[i]);
  };
  load(0);
  SetPaletteBlock(end_pictures[0] + kPicturePaletteByte);  // the first picture's palette serves all three
  load(1);
  load(2);

  for (int32_t cycle = 0;;) {
    for (const catalogue::EndFrame& frame : catalogue::kEndFrames) {
      WaitRetrace();
      CopyFrame(frame, end_pictures[frame.picture - 1]);
      DelayMs(kFrameDelayMs);
      WaitRetrace();
      FillScreen(0, 0, kScreenBytes);
    }
    // The count comes before the key: a key is noticed only once a whole loop of nine frames has been shown.
    if (++cycle > kLastCycle) break;
    if (KeyWaiting()) break;
  }
  for (uint8_t* buffer : end_pictures) ReleaseParagraphs(buffer);
}
