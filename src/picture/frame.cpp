#include "picture/frame.h"

#include <zlib.h>

#include <bit>
#include <cstring>
#include <vector>

#include "display/vga.h"
#include "picture/crc32.h"

extern const uint8_t ConsoleFont[256][16];

static_assert(std::endian::native == std::endian::little, "PixelOrder::RgbaBytes is red in the lowest byte");

const std::array<uint32_t, 256>& ColourTable::Of(const std::array<uint8_t, 768>& dac) {
  if (made_ && dac == dac_) return pixels_;
  for (int entry = 0; entry < 256; ++entry) {
    const uint8_t* c = &dac[3 * static_cast<size_t>(entry)];
    const uint32_t red = Scale6To8(c[0]), green = Scale6To8(c[1]), blue = Scale6To8(c[2]);
    pixels_[entry] = order_ == PixelOrder::Argb ? 0xFF000000u | red << 16 | green << 8 | blue
                                              : 0xFF000000u | blue << 16 | green << 8 | red;
  }
  dac_ = dac;
  made_ = true;
  return pixels_;
}

int FrameWidth(const FrameRecord& frame) { return frame.view == DisplayView::Text ? kTextPixelWidth : kScreenWidth; }
int FrameHeight(const FrameRecord& frame) {
  return frame.view == DisplayView::Text ? kTextPixelHeight : kScreenHeight;
}

void TextToIndices(const FrameRecord& frame, uint8_t* indices) {
  for (int row = 0; row < kTextRows; ++row)
    for (int column = 0; column < kTextColumns; ++column) {
      const TextCell& cell = frame.cells[row][column];
      const uint8_t foreground = TextColourDac[cell.attribute & 0x0F];
      // Attribute 0x1E is foreground 14 on background 1. The top bit is masked off, so it never
      // selects a background colour.
      const uint8_t background = TextColourDac[(cell.attribute >> 4) & 0x07];
      const bool cursor_here = frame.cursor_on && row == frame.cursor_row && column == frame.cursor_column;
      for (int y = 0; y < 16; ++y) {
        uint8_t bits = ConsoleFont[cell.character][y];
        if (cursor_here && y >= 14) bits = 0xFF;  // the underline cursor of the VGA text modes
        uint8_t* out = indices + (row * 16 + y) * kTextPixelWidth + column * 8;
        for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? foreground : background;
      }
    }
}

void FrameToRgb(const FrameRecord& frame, const std::array<uint32_t, 256>& colours, uint32_t* argb) {
  if (frame.view != DisplayView::Text) {
    for (uint32_t i = 0; i < kScreenBytes; ++i) argb[i] = colours[frame.pixels[i]];
    return;
  }
  std::vector<uint8_t> indices(size_t{kTextPixelWidth} * kTextPixelHeight);
  TextToIndices(frame, indices.data());
  for (size_t i = 0; i < indices.size(); ++i) argb[i] = colours[indices[i]];
}

uint32_t ScreenCrc(const FrameRecord& frame) {
  if (frame.view == DisplayView::Text) {
    // The checksum reads the cells as raw bytes, so padding among them could make equal screens
    // differ.
    static_assert(sizeof frame.cells == kTextRows * kTextColumns * 2, "cells are character, attribute pairs");
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(frame.cells), sizeof frame.cells);
    // The cursor as the monitor shows it: whether the blink shows it, and where (a hidden cursor's place does not
    // show).
    const Bytef cursor[3] = {static_cast<Bytef>(frame.cursor_on), static_cast<Bytef>(frame.cursor_column),
                             static_cast<Bytef>(frame.cursor_row)};
    crc = crc32(crc, cursor, frame.cursor_on ? 3 : 1);
    return static_cast<uint32_t>(crc);
  }
  return static_cast<uint32_t>(crc32(0, frame.pixels.data(), kScreenBytes));
}

uint32_t DacCrc(const FrameRecord& frame) { return static_cast<uint32_t>(crc32(0, frame.dac.data(), 768)); }

namespace {

// The CRC of a band's bytes joined to the CRC of what comes before them (zlib's crc32_combine_op with the
// operator of the band's length). The part of the CRC before is shifted past the band, which is linear in its
// bits: four tables of that shift for each of its bytes make it four lookups, where zlib computes it bit by bit.
class BandJoin {
 public:
  BandJoin() {
    const uLong band = crc32_combine_gen(kRowBandBytes);
    for (int byte = 0; byte < 4; ++byte)
      for (uint32_t value = 0; value < 256; ++value)
        shift_[byte][value] = static_cast<uint32_t>(crc32_combine_op(uLong{value} << 8 * byte, 0, band));
  }
  uint32_t operator()(uint32_t before, uint32_t band) const {
    return shift_[0][before & 0xFF] ^ shift_[1][before >> 8 & 0xFF] ^ shift_[2][before >> 16 & 0xFF] ^
           shift_[3][before >> 24] ^ band;
  }

 private:
  uint32_t shift_[4][256];
};

}  // namespace

uint32_t PictureCrc::Of(const FrameRecord& frame) {
  static const BandJoin join;
  bool changed = false;
  for (int band = 0; band < kRowBands; ++band) {
    if (!frame.band_changed[band]) continue;
    bands_[band] = Crc32(0, frame.pixels.data() + band * kRowBandBytes, kRowBandBytes);
    changed = true;
  }
  if (!changed) return crc_;
  crc_ = bands_[0];
  for (int band = 1; band < kRowBands; ++band) crc_ = join(crc_, bands_[band]);
  return crc_;
}
