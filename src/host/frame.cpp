/*
 * Turns captured frames into pixels, checksums and PNG files. A text frame is first drawn as
 * colour indices from its cells and the font; a graphics frame already holds indices, and
 * ColourTable maps either to ARGB through the frame's DAC. SamePicture and the two CRC functions
 * compare or fingerprint frames without drawing them. The PNG writers build an array of row
 * pointers and hand it to WritePng, which encodes into a part file and renames it over the target
 * on success.
 */
#include "host/frame.h"

#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/vga.h"
#include "host/output_file.h"

// One byte per glyph row, 16 rows per character, with the top bit as the leftmost pixel.
extern const uint8_t ConsoleFont[256][16];

// Rebuilds the table only when the DAC differs from the last one seen. The reference points at the
// member array, so a later call with another DAC changes what the earlier caller holds.
const std::array<uint32_t, 256>& ColourTable::Of(const std::array<uint8_t, 768>& dac) {
  if (made_ && dac == dac_) return argb_;
  for (int entry = 0; entry < 256; ++entry) {
    const uint8_t* c = &dac[3 * static_cast<size_t>(entry)];
    argb_[entry] = 0xFF000000u | uint32_t{Scale6To8(c[0])} << 16 | uint32_t{Scale6To8(c[1])} << 8 | Scale6To8(c[2]);
  }
  dac_ = dac;
  made_ = true;
  return argb_;
}

int FrameWidth(const FrameRecord& frame) { return frame.view == DisplayView::Text ? kTextPixelWidth : kScreenWidth; }
int FrameHeight(const FrameRecord& frame) {
  return frame.view == DisplayView::Text ? kTextPixelHeight : kScreenHeight;
}

void TextToIndices(const FrameRecord& frame, uint8_t* indices) {
  for (int row = 0; row < kTextRows; ++row)
    for (int column = 0; column < kTextColumns; ++column) {
      const TextCell& cell = frame.cells[row][column];
      // The low four bits pick the foreground, bits 4 to 6 the background, and bit 7 is ignored:
      // attributes 0x1F and 0x9F both give foreground entry 15 on background entry 1.
      const uint8_t foreground = TextColourDac[cell.attribute & 0x0F];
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

// Equal indices under different DACs count as different. For text, the cursor's position matters
// only while it is on, and pixels are not compared.
bool SamePicture(const FrameRecord& a, const FrameRecord& b) {
  if (a.view != b.view || a.dac != b.dac) return false;
  if (a.view != DisplayView::Text) return a.pixels == b.pixels;
  return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0 && a.cursor_on == b.cursor_on &&
         (!a.cursor_on || (a.cursor_column == b.cursor_column && a.cursor_row == b.cursor_row));
}

// Covers indices or cells, not colours, which DacCrc covers separately; a moved text cursor leaves
// it unchanged.
uint32_t ScreenCrc(const FrameRecord& frame) {
  if (frame.view == DisplayView::Text) {
    static_assert(sizeof frame.cells == kTextRows * kTextColumns * 2, "cells are character, attribute pairs");
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(frame.cells), sizeof frame.cells));
  }
  return static_cast<uint32_t>(crc32(0, frame.pixels.data(), kScreenBytes));
}

uint32_t DacCrc(const FrameRecord& frame) { return static_cast<uint32_t>(crc32(0, frame.dac.data(), 768)); }

namespace {

// libpng's errors end the write through its jump buffer; the first one's text is kept for the message, with the
// error number of the failed write when there is one.
struct PngFailure {
  std::string text;
  int error_number = 0;
};

// libpng does not allow an error handler to return, so this jumps back to the setjmp in EncodePng.
void OnPngError(png_structp png, png_const_charp text) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  if (failure->text.empty()) {
    failure->text = text;
    failure->error_number = errno;
  }
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

bool EncodePng(FILE* file, int width, int height, int colour_type, const png_color* palette,
               const std::vector<png_bytep>& rows, PngFailure* failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // A libpng error in the calls below returns here a second time with a nonzero result, so the
  // block is skipped and the structures are still freed.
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

// The PNG goes to a hidden file beside path that replaces path only when it is complete.
bool WritePng(const std::string& path, int width, int height, int colour_type, const png_color* palette,
              const std::vector<png_bytep>& rows, std::string* error) {
  std::string part;
  const int descriptor = CreatePartFile(path, "", &part);
  FILE* file = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
  if (!file) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    if (descriptor >= 0) {
      // A failed fdopen leaves the descriptor for this function to close. The message is built
      // before this, as close and remove may change errno.
      close(descriptor);
      std::remove(part.c_str());
    }
    return false;
  }
  PngFailure failure;
  bool ok = EncodePng(file, width, height, colour_type, palette, rows, &failure);
  // Flushing and closing can reveal write errors, such as a full disk, that buffering had hidden,
  // so both are checked before the rename. The file is closed even after a failure, and the
  // earlier error is kept.
  if (ok && std::fflush(file) != 0) {
    ok = false;
    failure.error_number = errno;
  }
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    failure.error_number = errno;
  }
  if (ok && std::rename(part.c_str(), path.c_str()) != 0) {
    ok = false;
    failure.error_number = errno;
  }
  if (!ok) {
    std::remove(part.c_str());
    *error = "cannot write " + path + ": " +
             (failure.error_number != 0 ? std::strerror(failure.error_number)
              : failure.text.empty()    ? "out of memory"
                                        : failure.text.c_str());
  }
  return ok;
}

}  // namespace

bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                     const uint8_t* palette6, std::string* error) {
  png_color palette[256];
  // The mask keeps six bits per component, so 0x47 becomes 7 before scaling.
  for (int i = 0; i < 256; ++i)
    palette[i] = {Scale6To8(palette6[3 * i] & 0x3F), Scale6To8(palette6[3 * i + 1] & 0x3F),
                  Scale6To8(palette6[3 * i + 2] & 0x3F)};
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  // The rows point into the caller's pixels, not a copy; libpng only reads them, hence the
  // const_cast.
  for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels + y * width);
  return WritePng(path, width, height, PNG_COLOR_TYPE_PALETTE, palette, rows, error);
}

bool WriteRgbPng(const std::string& path, const uint32_t* argb, int width, int height, std::string* error) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    rgb[3 * i] = static_cast<uint8_t>(argb[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(argb[i]);
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[y] = rgb.data() + static_cast<size_t>(y) * width * 3;
  return WritePng(path, width, height, PNG_COLOR_TYPE_RGB, nullptr, rows, error);
}

// Graphics frames keep their indices and palette in the file; text frames are drawn first and
// saved as plain RGB.
bool WriteFramePng(const std::string& path, const FrameRecord& frame, std::string* error) {
  if (frame.view != DisplayView::Text)
    return WriteIndexedPng(path, frame.pixels.data(), kScreenWidth, kScreenHeight, frame.dac.data(), error);
  std::vector<uint32_t> argb(kTextPixelWidth * kTextPixelHeight);
  ColourTable colours;
  FrameToRgb(frame, colours.Of(frame.dac), argb.data());
  return WriteRgbPng(path, argb.data(), kTextPixelWidth, kTextPixelHeight, error);
}
