// The frame record as pixels, one way for every output (the window, the recorder, the dumps, screenshots, the
// web page): the graphics views as 320 x 200 colour indices through the DAC, the text screen as 640 x 400
// pixels in the VGA's 8 x 16 font with the cursor of its blink phase.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "display/frame_record.h"

constexpr int kTextPixelWidth = 640;   // 80 columns of 8 pixels
constexpr int kTextPixelHeight = 400;  // 25 rows of 16 pixels

// A 6-bit DAC component shown at 8 bits: round(v * 255 / 63).
constexpr uint8_t Scale6To8(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

// How a colour lies in a 32-bit pixel: 0xAARRGGBB (the window's and the recorder's), or the bytes red, green,
// blue, alpha in memory (a web page's image data and textures).
enum class PixelOrder { Argb, RgbaBytes };

// The 256 DAC entries as 32-bit pixels in one order, made again only when the palette has changed since the
// last call.
class ColourTable {
 public:
  explicit ColourTable(PixelOrder order = PixelOrder::Argb) : order_(order) {}
  const std::array<uint32_t, 256>& Of(const std::array<uint8_t, 768>& dac);

 private:
  PixelOrder order_;
  std::array<uint8_t, 768> dac_{};
  std::array<uint32_t, 256> pixels_{};
  bool made_ = false;
};

// The frame's size in pixels: 320 x 200 for the graphics views, 640 x 400 for the text screen.
int FrameWidth(const FrameRecord& frame);
int FrameHeight(const FrameRecord& frame);
// The text screen as 640 x 400 DAC indices: the font in the attributes' colours (text colours pass through the
// DAC, so a fade of the colour table fades the text too) and the cursor of its blink phase.
void TextToIndices(const FrameRecord& frame, uint8_t* indices);
// The frame in 0xAARRGGBB pixels, FrameWidth x FrameHeight, with these colours (ColourTable::Of(frame.dac)).
void FrameToRgb(const FrameRecord& frame, const std::array<uint32_t, 256>& colours, uint32_t* argb);

// CRC-32 (zlib) of what is shown: the text cells with the cursor as the blink shows it, or the 64,000 pixel
// indices of the graphics picture, in one pass.
uint32_t ScreenCrc(const FrameRecord& frame);
uint32_t DacCrc(const FrameRecord& frame);

// ScreenCrc of the graphics pictures of a run, given the record of every seen retrace in a graphics view in turn:
// it keeps the CRC of each band of rows and reads again only the bands that changed (FrameRecord::band_changed,
// every band after a retrace without a graphics picture), then joins the bands' CRCs into the picture's. The
// bands' CRCs are most of the frame log's cost: they go through Crc32 (picture/crc32.h), libdeflate's where the
// build has it.
class PictureCrc {
 public:
  uint32_t Of(const FrameRecord& frame);

 private:
  std::array<uint32_t, kRowBands> bands_{};
  uint32_t crc_ = 0;
};
