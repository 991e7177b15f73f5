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
constexpr uint16_t kPictureRecords = 400;
constexpr uint16_t kPictureFirstRecords[3] = {4563, 5070, 5577};
constexpr uint32_t kFrameDelayMs = 20;
constexpr int32_t kLastCycle = 199;

struct EndFrame {
  int picture;  // 1..3: EndPicture1 to EndPicture3
  int source_x, width, height, screen_x, screen_y;
};

// The frames in the order they are shown; each is cut from picture row 0 downwards.
constexpr EndFrame kEndFrames[] = {
    {3, 0, 115, 115, 103, 43},  {3, 121, 69, 119, 126, 40}, {3, 200, 83, 72, 122, 63},
    {2, 0, 85, 107, 107, 58},   {2, 85, 136, 156, 88, 24},  {2, 227, 91, 136, 115, 28},
    {1, 0, 121, 121, 100, 40},  {1, 123, 109, 70, 105, 65}, {1, 231, 78, 81, 129, 60},
};

void CopyFrame(const EndFrame& frame, const uint8_t* picture) {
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
  LoadChunk("skyward.002", kPictureFirstRecords[0], kPictureRecords, end_pictures[0]);
  SetPaletteBlock(end_pictures[0] + kPicturePaletteByte);  // the first picture's palette serves all three
  LoadChunk("skyward.002", kPictureFirstRecords[1], kPictureRecords, end_pictures[1]);
  LoadChunk("skyward.002", kPictureFirstRecords[2], kPictureRecords, end_pictures[2]);

  for (int32_t cycle = 0;;) {
    for (const EndFrame& frame : kEndFrames) {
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
