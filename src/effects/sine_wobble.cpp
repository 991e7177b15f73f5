// The sine-wobbled picture: the top 140 rows of a picture in a 240 x 140 window, every row shifted sideways
// along a sine wave that climbs one row per frame. Frames are not paced: they come as fast as the machine
// copies 140 rows of 240 bytes into video memory.
#include <array>
#include <cmath>
#include <cstdint>

#include "data/records.h"
#include "display/vga.h"
#include "effects/effects.h"
#include "effects/sequencer_calls.h"
#include "platform/keyboard.h"
#include "platform/memory.h"

namespace {

constexpr uint32_t kWorkParagraphs = 4000;  // 64,000 bytes: the picture from its header to its last row

constexpr int kTableEntries = 112;  // two periods of 56 entries
constexpr double kAngleStep = 0.1121996;
constexpr double kAmplitude = 40;

constexpr int kWindowRows = 140;
constexpr uint32_t kWindowWidth = 240;
constexpr int kWindowLeft = 40;
constexpr int kWindowTop = 20;
constexpr int kLastFrame = 1100;  // frames 0..1100

using Table = std::array<int16_t, kTableEntries>;

// Entry q (1..112) is Round(40 sin a_q), the angle grown by repeated addition and rounded half to even.
Table WobbleTable() {
  Table table{};
  double angle = 0;
  for (int16_t& entry : table) {
    entry = static_cast<int16_t>(std::nearbyint(kAmplitude * std::sin(angle)));
    angle += kAngleStep;
  }
  return table;
}

int NextEntry(int q) { return q == kTableEntries ? 1 : q + 1; }

}  // namespace

void SineWobble() {
  auto* work_buffer = static_cast<uint8_t*>(ReserveParagraphs(kWorkParagraphs));
  if (!work_buffer) AbortOutOfMemory();
  SetGraphicsMode();
  LoadChunk(catalogue::kPictureFile, catalogue::kWobbleChunk.first_record, catalogue::kWobbleChunk.records,
            work_buffer);
  SetPaletteBlock(work_buffer + kPicturePaletteByte);
  const Table wobble_table = WobbleTable();

  int phase = 1;
  for (int frame = 0; frame <= kLastFrame; ++frame) {
    int q = phase;
    phase = NextEntry(phase);
    // Row i shows picture row i from column 40 + shift: a positive shift moves the row to the left.
    for (int i = 0; i < kWindowRows; ++i) {
      const int shift = wobble_table[q - 1];
      q = NextEntry(q);
      const int source = kPicturePixelByte + kScreenWidth * i + kWindowLeft + shift;
      CopyToScreen(static_cast<uint16_t>(kScreenWidth * (kWindowTop + i) + kWindowLeft), work_buffer + source,
                   kWindowWidth);
    }
    if (KeyWaiting()) break;
  }
  ReleaseParagraphs(work_buffer);
}
