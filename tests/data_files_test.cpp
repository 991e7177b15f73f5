// The generated data files: sizes, palettes, the font cells that the scroller copies, the bob masks, the bob
// paths, and a generator that writes the same bytes on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// A slot is 507 records of 128 bytes, 64896 in all: 32 bytes, a 768-byte palette, 64000 pixels
// from byte 800 on, and 96 bytes left over.
constexpr size_t kSlotBytes = 507 * 128;

// Read once, at the first call, and kept in a static, so pointers into it (the font test's
// palette) stay valid. Indexing checks no bounds, hence the size assertions at the start of the
// tests below.
const std::vector<uint8_t>& Pictures() {
  static const std::vector<uint8_t> file = ReadBytes(std::string(SKYWARD_DATA_DIR) + "/skyward.002");
  return file;
}

const std::vector<uint8_t>& Paths() {
  static const std::vector<uint8_t> file = ReadBytes(std::string(SKYWARD_DATA_DIR) + "/skyward.001");
  return file;
}

// Pixel (x, y) of a picture slot.
uint8_t Pixel(int slot, int x, int y) { return Pictures()[slot * kSlotBytes + 800 + 320 * y + x]; }

// Non-zero pixels in the 30 x 30 window whose top-left pixel is at this offset into the font picture's pixels.
int InkAt(int pixel_offset) {
  int ink = 0;
  for (int y = 0; y < 30; ++y) {
    // Offset 19730, for example, splits into column 210 and row 61.
    for (int x = 0; x < 30; ++x) ink += Pixel(0, pixel_offset % 320 + x, pixel_offset / 320 + y) != 0;
  }
  return ink;
}

// 5977 records are eleven slots and 400 records, short of twelve whole slots, so the tests that
// index the slots assert the larger size themselves. 1561 records end exactly where the fourth
// path variant below does.
TEST(DataFiles, AreLongEnoughForEveryRead) {
  EXPECT_GE(Pictures().size(), 5977u * 128);
  EXPECT_GE(Paths().size(), 1561u * 128);
}

TEST(DataFiles, PalettesHoldSixBitValues) {
  ASSERT_GE(Pictures().size(), 12 * kSlotBytes);
  for (int slot = 0; slot < 12; ++slot) {
    for (int i = 0; i < 768; ++i) {
      // The VGA's DAC takes six bits per component, so 63 is full brightness.
      ASSERT_LE(Pictures()[slot * kSlotBytes + 32 + i], 63) << "slot " << slot << " component " << i;
    }
  }
}

TEST(DataFiles, FontHasEveryGlyphTheScrollerCopies) {
  ASSERT_GE(Pictures().size(), 12 * kSlotBytes);
  // Ten cells of 30 x 30 to a row, so one row of cells is 30 * 320 = 9600 pixels.
  const char* rows[4] = {"abcdefghij", "klmnopqrst", "uvwxyz1234", "56789\"!.? "};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 10; ++c) {
      // 20530 counts from the slot's start, so the 800 bytes before the pixels come off. The 2's
      // own cell starts at 19410 (row 60, column 210); 19730 is 320 further, and its window covers
      // rows 61 to 90.
      const char glyph = rows[r][c];
      // The scroller takes the 2 from one row below its cell.
      const int offset = glyph == '2' ? 20530 - 800 : 9600 * r + 30 * c;
      if (glyph == ' ') {
        EXPECT_EQ(InkAt(offset), 0) << "the blank";
      } else {
        EXPECT_GT(InkAt(offset), 20) << "glyph " << glyph;
      }
    }
  }
  // The 2's window ends in the first row of the full stop's cell, which must stay background.
  for (int x = 210; x < 240; ++x) EXPECT_EQ(Pixel(0, x, 90), 0) << "column " << x;
  // The flag's dot colours stand out on black and from each other.
  const uint8_t* palette = &Pictures()[32];
  const int dots[3] = {40, 22, 72};
  // Starting b at a + 1 compares each pair once, by the summed difference of the three components.
  for (int a = 0; a < 3; ++a) {
    const uint8_t* colour = palette + 3 * dots[a];
    EXPECT_GE(std::max({colour[0], colour[1], colour[2]}), 48) << "dot colour " << dots[a];
    for (int b = a + 1; b < 3; ++b) {
      const uint8_t* other = palette + 3 * dots[b];
      EXPECT_GE(std::abs(colour[0] - other[0]) + std::abs(colour[1] - other[1]) + std::abs(colour[2] - other[2]), 30);
    }
  }
}

TEST(DataFiles, BobMasksAreRoundBlobsOfTheCalibratedArea) {
  ASSERT_GE(Pictures().size(), 12 * kSlotBytes);
  for (int slot = 3; slot <= 7; ++slot) {
    int area = 0;
    for (int y = 0; y < 19; ++y) {
      for (int x = 0; x < 19; ++x) area += Pixel(slot, x, y) != 0;
    }
    // The full 19 x 19 square has 361 pixels and fails; a disc of diameter 19 covers about 284.
    EXPECT_GE(area, 260) << "slot " << slot;
    EXPECT_LE(area, 330) << "slot " << slot;
    EXPECT_NE(Pixel(slot, 9, 9), 0) << "slot " << slot << " centre";
    EXPECT_EQ(Pixel(slot, 0, 0), 0) << "slot " << slot << " corner";
  }
}

TEST(DataFiles, BobPathsKeepEveryStampOnScreenAndMoveInSmallSteps) {
  ASSERT_GE(Paths().size(), 1561u * 128);
  struct Variant {
    int record, first, count, addend, stride;
  };
  // The record counts 128-byte units, first and count 2-byte entries. The fourth variant's last
  // entry ends at 1221 * 128 + 2 * 21760 = 199808, the asserted size.
  const Variant variants[5] = {
      {522, 18, 9421, 0, 1}, {0, 0, 17841, 18, 1}, {375, 0, 9421, 0, 1}, {1221, 0, 21760, 6400, 1}, {720, 0, 32000, 0, 4},
  };
  for (int v = 0; v < 5; ++v) {
    const Variant& variant = variants[v];
    std::vector<unsigned> stamps;
    for (int e = variant.first; e < variant.first + variant.count; ++e) {
      const size_t at = variant.record * 128u + 2u * e;
      // Low byte first; the sum wraps at 16 bits, so FFF0h plus 18 gives 2. The addend 6400 moves
      // a stamp down 20 rows.
      stamps.push_back((Paths()[at] + 256u * Paths()[at + 1] + variant.addend) & 0xFFFFu);
    }
    int off_screen = 0, jumps = 0;
    for (size_t i = 0; i < stamps.size(); ++i) {
      const int x = static_cast<int>(stamps[i] % 320), y = static_cast<int>(stamps[i] / 320);
      // A 19 x 19 stamp at (301, 181) ends at (319, 199), the last pixel of the screen.
      off_screen += x > 301 || y > 181;
      // The first stride entries have no predecessor. With stride 4, entry 4 is compared with
      // entry 0, not entry 3.
      if (i < static_cast<size_t>(variant.stride)) continue;
      const int px = static_cast<int>(stamps[i - variant.stride] % 320), py = static_cast<int>(stamps[i - variant.stride] / 320);
      jumps += std::abs(x - px) > 3 || std::abs(y - py) > 3;
    }
    EXPECT_EQ(off_screen, 0) << "variant " << v + 1;
    EXPECT_EQ(jumps, 0) << "variant " << v + 1;
  }
}

TEST(DataFiles, EndFramesShowOneWholeEmblemAroundTheScreenCentre) {
  ASSERT_GE(Pictures().size(), 12 * kSlotBytes);
  for (int f = 0; f < 9; ++f) {
    const EndFrame& frame = kEndFrames[f];
    // These starting extremes lose to the first pixel drawn.
    int left = 320, right = -1, top = 200, bottom = -1, on_border = 0;
    for (int r = 0; r < frame.height; ++r) {
      for (int c = 0; c < frame.width; ++c) {
        if (Pixel(8 + frame.picture, frame.source_x + c, r) == 0) continue;
        const int x = frame.screen_x + c, y = frame.screen_y + r;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        // Drawing on a rectangle's edge would be cut off there (frames 8 and 9 share a picture column).
        on_border += r == 0 || c == 0 || r == frame.height - 1 || c == frame.width - 1;
      }
    }
    EXPECT_EQ(on_border, 0) << "frame " << f + 1;
    // The sum is twice the centre, so 2 allows one pixel of shift; columns 110 to 209 give 319. An
    // empty frame also gives 319 and passes here, but fails the width check below.
    EXPECT_LE(std::abs(left + right - 320), 2) << "frame " << f + 1;
    EXPECT_LE(std::abs(top + bottom - 200), 2) << "frame " << f + 1;
    EXPECT_GE(right - left, 50) << "frame " << f + 1;
  }
}

TEST(DataFiles, GeneratorWritesTheSameBytesEveryTime) {
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  std::string folders[2] = {MakeTempDir(), MakeTempDir()};
  for (const std::string& folder : folders) {
    const std::string command = std::string(SKYWARD_ASSETS_BINARY) + " --font " + font + " --out " + folder;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  for (const char* name : {"skyward.001", "skyward.002", "skyward.003", "skyward.004"}) {
    const std::vector<uint8_t> first = ReadBytes(folders[0] + "/" + name);
    // Two empty files would compare equal, so emptiness is tested separately.
    EXPECT_FALSE(first.empty()) << name;
    EXPECT_EQ(first, ReadBytes(folders[1] + "/" + name)) << name;
  }
}

}  // namespace
