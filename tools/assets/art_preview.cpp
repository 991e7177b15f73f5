// PNG previews of the pictures as the show displays them: each slot with the palette it is shown with, a
// contact sheet, the nine end frames on screen, the five shade-bob trails and a frame of the scroller.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "art.h"
#include "art_common.h"

namespace {

using art::kScreenHeight;
using art::kScreenWidth;

// An 8-bit RGB image.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Image(int w, int h, uint8_t grey) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, grey) {}
  uint8_t* At(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The 768 palette bytes of a slot turned into 8-bit colours the way the DAC shows 6-bit values.
std::array<std::array<uint8_t, 3>, 256> DacColours(const std::vector<uint8_t>& file, int slot) {
  std::array<std::array<uint8_t, 3>, 256> colours{};
  const uint8_t* palette = file.data() + static_cast<size_t>(slot) * art::kSlotBytes + art::kPaletteOffset;
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) colours[i][c] = static_cast<uint8_t>((palette[3 * i + c] * 255 + 31) / 63);
  }
  return colours;
}

// A 320 x 200 screen of colour indices drawn in a palette, scaled by `scale`, into image at (left, top).
void Paint(const uint8_t* screen, const std::array<std::array<uint8_t, 3>, 256>& colours, int scale, Image* image,
           int left, int top) {
  for (int y = 0; y < kScreenHeight * scale; ++y) {
    for (int x = 0; x < kScreenWidth * scale; ++x) {
      std::memcpy(image->At(left + x, top + y), colours[screen[(y / scale) * kScreenWidth + x / scale]].data(), 3);
    }
  }
}

bool WritePng(const Image& image, const std::filesystem::path& path, std::string* error) {
  FILE* out = std::fopen(path.string().c_str(), "wb");
  if (!out) {
    *error = "cannot write " + path.string();
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
      png_write_row(png, &image.rgb[static_cast<size_t>(y) * image.width * 3]);
    }
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(&png, &info);
  if (std::fclose(out) != 0) ok = false;
  if (!ok) *error = "cannot write " + path.string();
  return ok;
}

const char* const kSlotNames[art::kSlotCount] = {"font", "band", "intro", "bob1",   "bob2", "bob3",
                                                 "bob4", "bob5", "wobble", "end1", "end2", "end3"};

// The slot whose palette the show uses with the pictures of a slot.
int PaletteSlot(int slot) {
  return slot == catalogue::kBandSlot ? catalogue::kFontSlot : std::min(slot, catalogue::kFirstEndSlot);
}

const uint8_t* Pixels(const std::vector<uint8_t>& file, int slot) {
  return file.data() + static_cast<size_t>(slot) * art::kSlotBytes + art::kPixelOffset;
}

// The nine end frames, each on its own black screen as the animation shows it, in a 3 x 3 grid.
Image EndFrames(const std::vector<uint8_t>& file) {
  constexpr int kGap = 4;
  Image image(3 * kScreenWidth * 2 + 2 * kGap, 3 * kScreenHeight * 2 + 2 * kGap, 64);
  const auto colours = DacColours(file, catalogue::kFirstEndSlot);
  for (int f = 0; f < 9; ++f) {
    const art::EndFrame& frame = art::kEndFrames[f];
    std::vector<uint8_t> screen(kScreenWidth * kScreenHeight, 0);
    const uint8_t* picture = Pixels(file, catalogue::kFirstEndSlot + frame.picture - 1);
    for (int r = 0; r < frame.height; ++r) {
      std::memcpy(&screen[(frame.screen_y + r) * kScreenWidth + frame.screen_x],
                  picture + r * kScreenWidth + frame.source_x, static_cast<size_t>(frame.width));
    }
    Paint(screen.data(), colours, 2, &image, (f % 3) * (2 * kScreenWidth + kGap), (f / 3) * (2 * kScreenHeight + kGap));
  }
  return image;
}

// The screen at the end of one shade-bob variant: its bob stamped along its whole path onto black.
Image BobTrail(const std::vector<uint8_t>& file, const std::vector<uint8_t>& paths, int variant) {
  const int slot = art::kBobVariants[variant - 1].picture_slot;
  std::vector<uint8_t> screen(kScreenWidth * kScreenHeight, 0);
  for (uint16_t offset : art::BobStamps(paths, variant)) {
    art::StampBob(Pixels(file, slot), kScreenWidth, offset, art::kBobVariants[variant - 1].k, screen.data());
  }
  Image image(2 * kScreenWidth, 2 * kScreenHeight, 0);
  Paint(screen.data(), DacColours(file, slot), 2, &image, 0, 0);
  return image;
}

// One frame of the scroller: glyphs in the top 30 rows, the band below them and the dot flag at phase 0.
Image ScrollerFrame(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> screen(kScreenWidth * kScreenHeight, 0);
  const uint8_t* font = Pixels(file, 0);
  const std::string text = "skyward! 1234";
  for (size_t j = 0; j < text.size() && j * art::kGlyphSize < kScreenWidth; ++j) {
    int offset = 0;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 10; ++c) {
        if (art::kGlyphRows[r][c] == text[j]) offset = r * art::kGlyphSize * kScreenWidth + c * art::kGlyphSize;
      }
    }
    if (text[j] == '2') offset = art::kDigitTwoPixelOffset;
    for (int y = 0; y < art::kGlyphSize; ++y) {
      for (int x = 0; x < art::kGlyphSize && j * art::kGlyphSize + x < kScreenWidth; ++x) {
        screen[y * kScreenWidth + j * art::kGlyphSize + x] = font[offset + y * kScreenWidth + x];
      }
    }
  }
  std::memcpy(&screen[38 * kScreenWidth], Pixels(file, 1) + art::kBandFirstRow * kScreenWidth,
              art::kBandRows * kScreenWidth);
  for (int c = 0; c < 44; ++c) {
    const int x = 75 + 4 * c;
    const int y = 95 + static_cast<int>(std::lround(9.0 * std::cos(0.1047197 * (c % 61))));
    for (int n = 0; n < 24; ++n) {
      screen[(y + 1 + 4 * n) * kScreenWidth + x + 1] = static_cast<uint8_t>(art::kFlagDotColours[n / 8]);
    }
  }
  Image image(2 * kScreenWidth, 2 * kScreenHeight, 0);
  Paint(screen.data(), DacColours(file, 0), 2, &image, 0, 0);
  return image;
}

// The wobble window at the frame where row 0 takes the first table entry.
Image WobbleFrame(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> screen(kScreenWidth * kScreenHeight, 0);
  const uint8_t* picture = Pixels(file, 8);
  for (int i = 0; i < 140; ++i) {
    const int shift = static_cast<int>(std::lround(40.0 * std::sin(0.1121996 * (i % 112))));
    std::memcpy(&screen[(20 + i) * kScreenWidth + 40], picture + i * kScreenWidth + 40 + shift, 240);
  }
  Image image(2 * kScreenWidth, 2 * kScreenHeight, 0);
  Paint(screen.data(), DacColours(file, 8), 2, &image, 0, 0);
  return image;
}

}  // namespace

bool WriteIcons(const std::vector<uint8_t>& picture_file, const std::string& folder, std::string* error) {
  // The sun setting behind the hills of the intro picture, a square of 128 pixels below the title.
  constexpr int kSide = 128, kLeft = 96, kTop = 52;
  const auto colours = DacColours(picture_file, catalogue::kIntroSlot);
  const uint8_t* pixels = Pixels(picture_file, catalogue::kIntroSlot);
  for (const int size : kIconSizes) {
    // Each icon pixel is the mean of the picture's pixels under it, weighted by how much of each it covers:
    // exact at 128, doubled pixels at 256, smooth at 48.
    Image icon(size, size, 0);
    const double step = static_cast<double>(kSide) / size;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        double sum[3] = {0, 0, 0}, area = 0;
        for (int sy = static_cast<int>(y * step); sy < kSide && sy < (y + 1) * step; ++sy) {
          const double h = std::min(sy + 1.0, (y + 1) * step) - std::max(static_cast<double>(sy), y * step);
          for (int sx = static_cast<int>(x * step); sx < kSide && sx < (x + 1) * step; ++sx) {
            const double w = std::min(sx + 1.0, (x + 1) * step) - std::max(static_cast<double>(sx), x * step);
            const auto& colour = colours[pixels[(kTop + sy) * kScreenWidth + kLeft + sx]];
            for (int c = 0; c < 3; ++c) sum[c] += w * h * colour[c];
            area += w * h;
          }
        }
        for (int c = 0; c < 3; ++c) icon.At(x, y)[c] = static_cast<uint8_t>(std::lround(sum[c] / area));
      }
    }
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path dir = std::filesystem::path(folder) / name / "apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!WritePng(icon, dir / "skyward.png", error)) return false;
  }
  return true;
}

bool WritePicturePreviews(const std::vector<uint8_t>& picture_file, const std::string& folder, std::string* error) {
  const std::filesystem::path dir(folder);
  constexpr int kColumns = 3, kGap = 8;
  Image sheet(kColumns * (2 * kScreenWidth + kGap) + kGap, 4 * (2 * kScreenHeight + kGap) + kGap, 40);
  for (int slot = 0; slot < art::kSlotCount; ++slot) {
    const auto colours = DacColours(picture_file, PaletteSlot(slot));
    Image single(kScreenWidth, kScreenHeight, 0);
    Paint(Pixels(picture_file, slot), colours, 1, &single, 0, 0);
    char name[32];
    std::snprintf(name, sizeof name, "slot%02d-%s.png", slot, kSlotNames[slot]);
    if (!WritePng(single, dir / name, error)) return false;
    Paint(Pixels(picture_file, slot), colours, 2, &sheet, kGap + (slot % kColumns) * (2 * kScreenWidth + kGap),
          kGap + (slot / kColumns) * (2 * kScreenHeight + kGap));
  }
  if (!WritePng(sheet, dir / "contact-sheet.png", error)) return false;
  if (!WritePng(EndFrames(picture_file), dir / "endframes.png", error)) return false;
  const std::vector<uint8_t> paths = DrawPathFile();
  for (int variant = 1; variant <= 5; ++variant) {
    const std::string name = "bobs" + std::to_string(variant) + ".png";
    if (!WritePng(BobTrail(picture_file, paths, variant), dir / name, error)) return false;
  }
  return WritePng(ScrollerFrame(picture_file), dir / "scroller.png", error) &&
         WritePng(WobbleFrame(picture_file), dir / "wobble.png", error);
}
