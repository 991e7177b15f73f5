// The scroll-text interlude: a text in 30 x 30 glyphs moves left across the top 30 rows by 3 pixels a frame,
// a band cut from a second picture stands under it, and below that a flag of dots waves while its wave travels
// to the left.
//
// Glyphs are composed into a strip in system memory once per glyph step; each of the step's ten frames is one
// straight copy of 30 rows of 320 bytes from the strip at a growing shift, then the retrace wait, then the flag.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "data/records.h"
#include "display/vga.h"
#include "effects/effects.h"
#include "effects/sequencer_calls.h"
#include "platform/keyboard.h"
#include "platform/memory.h"

namespace {

constexpr uint32_t kWorkBufferParagraphs = 4000;  // 64,000 bytes
constexpr uint32_t kBandPictureAt = 20000;        // where the band picture lies in the WorkBuffer

// The text strip: 30 rows of 640 bytes, 12 glyph cells side by side in columns 0..359 of each row.
constexpr int kGlyphSize = 30;
constexpr int kStripCells = 12;
constexpr uint32_t kStripPitch = 640;
constexpr int kShiftStep = 3;                                  // pixels per frame
constexpr int kFramesPerGlyph = kGlyphSize / kShiftStep;       // ten
constexpr uint32_t kFontPitch = 320;                           // a picture row

// The band: picture rows 37..74 of the band picture go to screen rows 38..75, full width.
constexpr uint32_t kBandSource =
    kBandPictureAt + kPicturePixelByte + 320 * catalogue::kBandFirstRow;  // WorkBuffer byte 32,640
constexpr uint16_t kBandScreen = 320 * 38;                                 // screen byte 12,160
constexpr uint32_t kBandBytes = 320 * catalogue::kBandRows;
static_assert(catalogue::kFontChunk.records * kRecordBytes <= kLoadBufferBytes);

// Each listed character's glyph: the byte offset of its top-left pixel in the font picture. The digit 2 sits
// one pixel row lower than the grid (20530, not 20210), so its glyph ends with the top row of the full stop's
// cell; the old font table had it so, and it is kept.
struct GlyphEntry {
  char character;
  uint16_t offset;
};
constexpr GlyphEntry kGlyphMap[] = {
    {'a', 800},    {'b', 830},    {'c', 860},    {'d', 890},    {'e', 920},    {'f', 950},    {'g', 980},
    {'h', 1010},   {'i', 1040},   {'j', 1070},   {'k', 10400},  {'l', 10430},  {'m', 10460},  {'n', 10490},
    {'o', 10520},  {'p', 10550},  {'q', 10580},  {'r', 10610},  {'s', 10640},  {'t', 10670},  {'u', 20000},
    {'v', 20030},  {'w', 20060},  {'x', 20090},  {'y', 20120},  {'z', 20150},  {'1', 20180},  {'2', 20530},
    {'3', 20240},  {'4', 20270},  {'5', 29600},  {'6', 29630},  {'7', 29660},  {'8', 29690},  {'9', 29720},
    {'"', 29750},  {'!', 29780},  {'.', 29810},  {'?', 29840},  {' ', 29870},
};
constexpr uint16_t kBlankGlyph = 29870;

// The flag: 44 columns of 24 dots 4 rows apart, in three bands of 8 dots.
constexpr int kFlagColumns = 44;
constexpr int kFlagDots = 24;
constexpr int kFlagLeft = 75;
constexpr int kFlagMiddleRow = 95;
constexpr int kWavePeriod = 61;  // phases 0..60; the wave reads entries 1..61
constexpr uint8_t kDotColours[3] = {40, 22, 72};

// Entry i (from 1) is 9 cos(a_i) rounded to the nearest integer, a_1 = 0, each angle the one before plus
// 0.1047197 (a little less than pi / 30). The angle is accumulated, not multiplied out: entries 11, 21, 41 and 51
// come within 0.00003 of a half and round as the accumulated angle makes them.
constexpr int kFlagWaveEntries = 120;
std::array<int16_t, kFlagWaveEntries + 1> FlagWave{};  // index 0 unused

void ComputeFlagWave() {
  double angle = 0.0;
  for (int i = 1; i <= kFlagWaveEntries; ++i) {
    FlagWave[i] = static_cast<int16_t>(std::nearbyint(9.0 * std::cos(angle)));
    angle += 0.1047197;
  }
}

// GlyphOffset[i] for text positions 1..255. An unlisted character repeats the glyph before it; at position 1 it
// gets the blank. Positions past the end of the text keep the blank, so a text shorter than 12 characters shows
// blanks after its end and nothing is read outside the text or this table.
std::array<uint16_t, 256> GlyphOffset{};

void MapGlyphs(const std::string& text, int length) {
  GlyphOffset.fill(kBlankGlyph);
  uint16_t offset = kBlankGlyph;
  for (int i = 1; i <= length; ++i) {
    for (const GlyphEntry& entry : kGlyphMap)
      if (entry.character == text[i - 1]) offset = entry.offset;
    GlyphOffset[i] = offset;
  }
}

void BuildStrip(uint8_t* strip, int start) {
  for (int j = 0; j < kStripCells; ++j) {
    const uint8_t* glyph = LoadBuffer + GlyphOffset[start + j];
    for (int row = 0; row < kGlyphSize; ++row)
      std::memcpy(strip + row * kStripPitch + j * kGlyphSize, glyph + row * kFontPitch, kGlyphSize);
  }
}

void ShowStrip(const uint8_t* strip, int shift) {
  for (int row = 0; row < kGlyphSize; ++row)
    CopyToScreen(static_cast<uint16_t>(row * kScreenWidth), strip + row * kStripPitch + shift, kScreenWidth);
}

uint16_t ScreenOffset(int x, int y) { return static_cast<uint16_t>(y * kScreenWidth + x); }

// Every column rewrites its rows y..y + 96, zeros around the dots. Neighbouring wave entries differ by at most
// one row, so the zeros cover whatever the column lit in the frame before and the flag needs no clearing. At the
// lowest point (y = 104) the last zero falls on row 200, in the window memory below the shown picture.
void DrawFlag(int phase) {
  for (int c = 0; c < kFlagColumns; ++c) {
    const int x = kFlagLeft + 4 * c;
    const int y = kFlagMiddleRow + FlagWave[(phase + c) % kWavePeriod + 1];
    WriteScreen(ScreenOffset(x, y), 0);
    WriteScreen(ScreenOffset(x + 1, y), 0);
    for (int n = 0; n < kFlagDots; ++n) {
      const int row = y + 1 + 4 * n;
      WriteScreen(ScreenOffset(x + 1, row), kDotColours[n / 8]);
      for (int gap = 1; gap <= 3; ++gap) WriteScreen(ScreenOffset(x + 1, row + gap), 0);
    }
  }
}

}  // namespace

void ResetFontScroller() {
  FlagWave.fill(0);
  GlyphOffset.fill(0);
}

void FontScroller() {
  SetGraphicsMode();
  auto* work_buffer = static_cast<uint8_t*>(ReserveParagraphs(kWorkBufferParagraphs));
  if (!work_buffer) AbortOutOfMemory();
  uint8_t* const strip = work_buffer;

  LoadChunk(catalogue::kPictureFile, catalogue::kFontChunk.first_record, catalogue::kFontChunk.records,
            LoadBuffer);
  SetPaletteBlock(LoadBuffer + kPicturePaletteByte);
  // The length byte of a string of at most 255 characters.
  const int length = static_cast<int>(std::min<size_t>(ScrollText.size(), 255));
  MapGlyphs(ScrollText, length);
  LoadChunk(catalogue::kPictureFile, catalogue::kBandChunk.first_record, catalogue::kBandChunk.records,
            work_buffer + kBandPictureAt);
  CopyToScreen(kBandScreen, work_buffer + kBandSource, kBandBytes);
  ComputeFlagWave();

  // One glyph step per pass; the last one shows positions length - 11..length.
  int phase = 0;
  int start = 1;
  for (;;) {
    BuildStrip(strip, start);
    for (int frame = 0; frame < kFramesPerGlyph; ++frame) {
      ShowStrip(strip, frame * kShiftStep);
      WaitRetrace();
      DrawFlag(phase);
      if (++phase >= kWavePeriod) phase = 0;
    }
    if (KeyWaiting()) break;
    ++start;
    if (start > length - (kStripCells - 1)) break;
  }

  ReleaseParagraphs(work_buffer);
}
