/*
 * Encodes a frame record as a PNG through libpng. EncodeFramePng lays out 8-bit rows, palette
 * indices for graphics views and RGB for text, and passes pointers to them to EncodePng. An error
 * inside libpng reaches OnPngError, which fills the caller's PngFailure and jumps back into
 * EncodePng, where the structs are freed and false is returned.
 */
#include "picture/png.h"

#include <png.h>

#include <cerrno>
#include <vector>

#include "display/vga.h"
#include "picture/frame.h"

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

bool EncodePng(std::FILE* file, int width, int height, int colour_type, const png_color* palette,
               const std::vector<png_bytep>& rows, PngFailure* failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // The jump lands here as a second return with a nonzero value, so the write is skipped and
  // cleanup still runs. This must come before the calls that can fail; no local object here has a
  // destructor for the jump to skip.
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  if (ok) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return ok;
}

}  // namespace

bool EncodeFramePng(std::FILE* file, const FrameRecord& frame, PngFailure* failure) {
  if (frame.view != DisplayView::Text) {
    png_color palette[256];
    // The mask keeps components within 6 bits: 64 would scale to 259 and wrap to 3.
    for (int i = 0; i < 256; ++i)
      palette[i] = {Scale6To8(frame.dac[3 * i] & 0x3F), Scale6To8(frame.dac[3 * i + 1] & 0x3F),
                    Scale6To8(frame.dac[3 * i + 2] & 0x3F)};
    std::vector<png_bytep> rows(kScreenHeight);
    // The rows point into the frame itself, so it must outlive the write; the cast only suits
    // libpng's parameter type.
    for (int y = 0; y < kScreenHeight; ++y) rows[y] = const_cast<png_bytep>(frame.pixels.data() + y * kScreenWidth);
    return EncodePng(file, kScreenWidth, kScreenHeight, PNG_COLOR_TYPE_PALETTE, palette, rows, failure);
  }
  std::vector<uint32_t> argb(kTextPixelWidth * kTextPixelHeight);
  ColourTable colours;
  FrameToRgb(frame, colours.Of(frame.dac), argb.data());
  std::vector<uint8_t> rgb(argb.size() * 3);
  for (size_t i = 0; i < argb.size(); ++i) {
    rgb[3 * i] = static_cast<uint8_t>(argb[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(argb[i]);
  }
  std::vector<png_bytep> rows(kTextPixelHeight);
  // Each row is 640 * 3 = 1920 bytes, with no padding between rows.
  for (int y = 0; y < kTextPixelHeight; ++y) rows[y] = rgb.data() + static_cast<size_t>(y) * kTextPixelWidth * 3;
  return EncodePng(file, kTextPixelWidth, kTextPixelHeight, PNG_COLOR_TYPE_RGB, nullptr, rows, failure);
}
