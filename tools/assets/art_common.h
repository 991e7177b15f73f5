// Shared pieces of the picture generator: the picture layout, colour ramps, glyph outlines from FreeType
// and the tables of the effects that the artwork has to match.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/catalogue.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace art {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
// The layout of the files, as the show reads them.
constexpr int kSlotBytes = catalogue::kSlotRecords * catalogue::kRecordBytes;
constexpr int kPaletteOffset = catalogue::kPicturePaletteByte;
constexpr int kPixelOffset = catalogue::kPicturePixelByte;
constexpr int kSlotCount = catalogue::kPictureSlots;

// A colour in floating point on the DAC's 6-bit scale (0..63); it is rounded when stored.
struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb Mix(Rgb a, Rgb b, double t);
Rgb Scale(Rgb a, double f);
// Piecewise linear colour along stops placed evenly over 0..1.
Rgb Gradient(const std::vector<Rgb>& stops, double t);

struct Picture {
  std::array<Rgb, 256> palette{};
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kScreenWidth * kScreenHeight, 0);
  uint8_t& At(int x, int y) { return pixels[y * kScreenWidth + x]; }
  uint8_t At(int x, int y) const { return pixels[y * kScreenWidth + x]; }
  void Put(int x, int y, uint8_t index) {
    if (x >= 0 && y >= 0 && x < kScreenWidth && y < kScreenHeight) At(x, y) = index;
  }
  // Fills palette entries first..first+count-1 with Gradient(stops) from t = 0 to t = 1.
  void Ramp(int first, int count, const std::vector<Rgb>& stops);
};

// A small fixed pseudo-random sequence (xorshift), so that scattered details are the same on every run.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed ? seed : 1u) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int Range(int low, int high) { return low + static_cast<int>(Next() % static_cast<uint32_t>(high - low + 1)); }
  double Uniform() { return (Next() >> 8) / 16777216.0; }

 private:
  uint32_t state_;
};

// A coverage map of a drawn shape: 0 outside, 1 inside, at some resolution.
struct Mask {
  int width = 0, height = 0;
  std::vector<float> value;
  Mask() = default;
  Mask(int w, int h) : width(w), height(h), value(static_cast<size_t>(w) * h, 0.0f) {}
  float At(int x, int y) const {
    return (x < 0 || y < 0 || x >= width || y >= height) ? 0.0f : value[y * width + x];
  }
};

// The shape of text at a resolution `supersample` times finer than the picture, split into what each picture
// pixel needs for a shaded, outlined rendering.
struct ShadedShape {
  int width = 0, height = 0;
  std::vector<float> fill;     // share of the pixel inside the letters
  std::vector<float> outline;  // share within outline_px of the letters (the outline includes the fill)
  std::vector<float> light;    // bevel light of the covered part, -1 (facing away) .. +1 (facing the light)
};

// Loads the TrueType font once; every Render call draws with it. Valid() is false when the file does not load.
class GlyphPen {
 public:
  explicit GlyphPen(const std::string& font_path);
  ~GlyphPen();
  GlyphPen(const GlyphPen&) = delete;
  GlyphPen& operator=(const GlyphPen&) = delete;
  bool Valid() const { return face_ != nullptr; }
  // Ink box of one character at pixel_size, relative to the pen on the baseline (y up), in pixels.
  struct Box {
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
  };
  Box Measure(char32_t character, int pixel_size, double slant = 0.0);
  // Draws text with its baseline at (x, baseline) into mask, glyph coverage added and clamped to 1.
  void Draw(const std::u32string& text, int pixel_size, int x, int baseline, Mask* mask, double slant = 0.0,
            int letter_spacing = 0);
  int TextWidth(const std::u32string& text, int pixel_size, double slant = 0.0, int letter_spacing = 0);

 private:
  FT_LibraryRec_* library_ = nullptr;
  FT_FaceRec_* face_ = nullptr;
};

// Turns a fine mask (supersample x finer than the target) into a shaded shape of width x height pixels:
// outline grown by outline_px, bevel lit from light_x, light_y (screen directions, y down) over bevel_px.
ShadedShape Shade(const Mask& fine, int supersample, double outline_px, double bevel_px, double light_x,
                  double light_y);

// Shaded letters in a palette: outline .. outline + 3 the outline (faint to full), and fill + 4 g + level the
// letter of gradient row g (0..31), level 0 its blend into the outline, 1 the shadowed bevel, 2 the face and
// 3 the lit bevel.
struct Lettering {
  int outline = 0, fill = 0;
};
// Stores the 4 outline shades and the 32 x 4 letter shades, faces[g] being the face colour of row g.
void SetLetteringColours(Picture* picture, const Lettering& lettering, Rgb outline, const std::vector<Rgb>& faces);
// The palette index of pixel i of a shaded shape drawn in gradient row g, or -1 where the letters and an
// outline share above outline_threshold do not cover it.
int LetteringIndex(const ShadedShape& shape, size_t i, const Lettering& lettering, int g, float outline_threshold);

// The pictures of the twelve slots of skyward.002.
Picture DrawFontPicture(GlyphPen& pen);
Picture DrawBandPicture(const Picture& font);
Picture DrawIntroPicture(GlyphPen& pen);
Picture DrawBobPicture(int variant);
Picture DrawWobblePicture(GlyphPen& pen);
std::array<Picture, 3> DrawEndPictures();

// The glyph cells of the scroll font: 4 rows of 10 cells of 30 x 30 pixels.
constexpr int kGlyphSize = 30;
constexpr char kGlyphRows[4][11] = {"abcdefghij", "klmnopqrst", "uvwxyz1234", "56789\"!.? "};
// The scroller reads the digit 2 one picture row lower than its cell: from this offset into the picture's pixels.
constexpr int kDigitTwoPixelOffset = 20530 - kPixelOffset;
// Palette indices of the scroller's flag dots, which the font picture's palette must show.
constexpr int kFlagDotColours[3] = {40, 22, 72};
// Picture rows of the band picture that the scroller shows (at screen rows 38..75).
using catalogue::kBandFirstRow;
using catalogue::kBandRows;

// The shade bobs: where each variant's path lies in skyward.001 and how it is drawn.
using catalogue::BobVariant;
using catalogue::kBobVariants;
constexpr int kBobSize = 19;
using catalogue::kPathFileRecords;
// The used stamp offsets of one variant, after its addend, in the order they are stamped.
std::vector<uint16_t> BobStamps(const std::vector<uint8_t>& path_file, int variant);
// Stamps the bob mask (19 x 19, non-zero = part of the bob) at offset the way the show does.
void StampBob(const uint8_t* mask, int mask_pitch, uint16_t offset, int subtract, uint8_t* screen);

// The end animation's frames: cut from picture row 0 of an end picture (1..3), drawn at a screen position.
using catalogue::EndFrame;
using catalogue::kEndFrames;

// Stores a picture into its slot of skyward.002 (header, 6-bit palette, pixels).
void StorePicture(const Picture& picture, int slot, const std::string& header, std::vector<uint8_t>* file);

}  // namespace art
