#include "picture/png.h"

#include <png.h>

#include <cerrno>
#include <functional>

#include "display/vga.h"
#include "picture/frame.h"
#include "picture/frame_painter.h"

namespace {

// libpng's errors end the write through its jump buffer; the first one's text is kept for the message, with the
// error number of the failed write when there is one.
void OnPngError(png_structp png, png_const_charp text) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  if (failure->text.empty()) {
    failure->text = text;
    failure->error_number = errno;
  }
  // An error handler must not return to libpng, which cannot go on after an error.
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void AppendBytes(png_structp png, png_bytep bytes, png_size_t count) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + count);
}

void FlushNothing(png_structp) {}

// Where an encoding goes: a file, or bytes in memory.
struct PngOutput {
  std::FILE* file = nullptr;
  std::vector<uint8_t>* bytes = nullptr;
};

// One picture: its size and kind, the palette of an indexed one, whether its pixels are the VGA's 5:6 ones, and
// its rows, handed out one at a time (each pointer used until the next call).
struct PngPicture {
  int width = 0, height = 0;
  int colour_type = PNG_COLOR_TYPE_RGB;
  const png_color* palette = nullptr;
  bool vga_pixels = false;
  std::function<png_const_bytep(int row)> row;
};

bool EncodePng(const PngOutput& output, const PngPicture& picture, PngFailure* failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  if (ok) {
    if (output.file)
      png_init_io(png, output.file);
    else
      png_set_write_fn(png, output.bytes, AppendBytes, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 picture.colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (picture.palette) png_set_PLTE(png, info, picture.palette, 256);
    // 6 pixels a unit across and 5 down: each pixel 5 wide to 6 high.
    if (picture.vga_pixels) png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) png_write_row(png, picture.row(y));
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return ok;
}

// RGB bytes of one row of 0xAARRGGBB pixels.
void ToRgb(const uint32_t* argb, int width, std::vector<uint8_t>* rgb) {
  rgb->resize(static_cast<size_t>(width) * 3);
  for (int x = 0; x < width; ++x) {
    (*rgb)[3 * x] = static_cast<uint8_t>(argb[x] >> 16);
    (*rgb)[3 * x + 1] = static_cast<uint8_t>(argb[x] >> 8);
    (*rgb)[3 * x + 2] = static_cast<uint8_t>(argb[x]);
  }
}

bool EncodeShown(const PngOutput& output, const FrameRecord& frame, int width, int height, PngFailure* failure) {
  std::vector<uint32_t> argb(static_cast<size_t>(width) * height);
  FramePainter painter;
  painter.ConfigureFilling(width, height);
  painter.Paint(frame, argb.data(), width);
  std::vector<uint8_t> rgb;
  PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.row = [&](int y) {
    ToRgb(argb.data() + static_cast<size_t>(y) * width, width, &rgb);
    return rgb.data();
  };
  return EncodePng(output, picture, failure);
}

}  // namespace

bool EncodeFramePng(std::FILE* file, const FrameRecord& frame, PngFailure* failure) {
  PngPicture picture;
  picture.vga_pixels = true;
  if (frame.view != DisplayView::Text) {
    png_color palette[256];
    for (int i = 0; i < 256; ++i)
      palette[i] = {Scale6To8(frame.dac[3 * i] & 0x3F), Scale6To8(frame.dac[3 * i + 1] & 0x3F),
                    Scale6To8(frame.dac[3 * i + 2] & 0x3F)};
    picture.width = kScreenWidth;
    picture.height = kScreenHeight;
    picture.colour_type = PNG_COLOR_TYPE_PALETTE;
    picture.palette = palette;
    picture.row = [&](int y) { return frame.pixels.data() + y * kScreenWidth; };
    return EncodePng({file, nullptr}, picture, failure);
  }
  std::vector<uint32_t> argb(kTextPixelWidth * kTextPixelHeight);
  ColourTable colours;
  FrameToRgb(frame, colours.Of(frame.dac), argb.data());
  std::vector<uint8_t> rgb;
  picture.width = kTextPixelWidth;
  picture.height = kTextPixelHeight;
  picture.row = [&](int y) {
    ToRgb(argb.data() + static_cast<size_t>(y) * kTextPixelWidth, kTextPixelWidth, &rgb);
    return rgb.data();
  };
  return EncodePng({file, nullptr}, picture, failure);
}

bool EncodeShownPng(std::FILE* file, const FrameRecord& frame, int width, int height, PngFailure* failure) {
  return EncodeShown({file, nullptr}, frame, width, height, failure);
}

bool EncodeShownPng(std::vector<uint8_t>* png, const FrameRecord& frame, int width, int height, PngFailure* failure) {
  return EncodeShown({nullptr, png}, frame, width, height, failure);
}
