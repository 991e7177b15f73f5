// The standard colour tables of the VGA BIOS.
#include "display/vga.h"

namespace {

// Mode 13h: sixteen EGA colours, sixteen greys, nine blocks of 24 hues, eight black.
std::array<uint8_t, 768> BuildDefaultPalette() {
  std::array<uint8_t, 768> p{};
  auto set = [&p](int entry, int r, int g, int b) {
    p[3 * entry] = static_cast<uint8_t>(r);
    p[3 * entry + 1] = static_cast<uint8_t>(g);
    p[3 * entry + 2] = static_cast<uint8_t>(b);
  };
  for (int c = 0; c < 16; ++c) {
    const int bright = (c & 8) ? 0x15 : 0;
    int r = ((c & 4) ? 0x2A : 0) + bright, g = ((c & 2) ? 0x2A : 0) + bright, b = ((c & 1) ? 0x2A : 0) + bright;
    if (c == 6) g = 0x15;  // brown, not dark yellow
    set(c, r, g, b);
  }
  const int greys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                         0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
  for (int i = 0; i < 16; ++i) set(16 + i, greys[i], greys[i], greys[i]);
  const int ramps[9][5] = {
      {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
      {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
      {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
  // The 24 hues as ramp steps of red, green and blue: blue to magenta, red, yellow, green, cyan, back to blue.
  const int hues[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
                           {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
                           {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  for (int block = 0; block < 9; ++block)
    for (int h = 0; h < 24; ++h)
      set(32 + 24 * block + h, ramps[block][hues[h][0]], ramps[block][hues[h][1]], ramps[block][hues[h][2]]);
  return p;  // 248..255 stay black
}

// Text mode: entry i has bits 0..2 worth 2Ah of blue, green, red and bits 3..5 worth 15h of the same.
std::array<uint8_t, 192> BuildTextPalette() {
  std::array<uint8_t, 192> p{};
  for (int i = 0; i < 64; ++i) {
    p[3 * i] = static_cast<uint8_t>(((i & 4) ? 0x2A : 0) + ((i & 32) ? 0x15 : 0));
    p[3 * i + 1] = static_cast<uint8_t>(((i & 2) ? 0x2A : 0) + ((i & 16) ? 0x15 : 0));
    p[3 * i + 2] = static_cast<uint8_t>(((i & 1) ? 0x2A : 0) + ((i & 8) ? 0x15 : 0));
  }
  return p;
}

}  // namespace

const std::array<uint8_t, 768> DefaultPalette = BuildDefaultPalette();
const std::array<uint8_t, 192> TextPalette = BuildTextPalette();
const std::array<uint8_t, 16> TextColourDac = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                               0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
