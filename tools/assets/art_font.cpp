// The scroll font (slot 0) and the band under the scroll text (slot 1), which is shown with the font's palette.
#include <algorithm>
#include <cmath>

#include "art_common.h"

namespace art {
namespace {

// The font palette: 0 black, 1..4 the letters' outline, 128..255 the letters' shades for each cell row (in the
// scheme of Lettering). The band's colours and the three flag dots sit in between.
constexpr Lettering kLetters = {1, 128};
constexpr int kCopper = 8;       // 5 shades of the band's copper bars
constexpr int kSky = 41;         // 28 rows of sunset sky
constexpr int kSun = 96;         // 16 rows of the sun
constexpr int kCityDark = 80;    // building fronts
constexpr int kCityRim = 81;     // the sunlit edges of the roofs
constexpr int kWindow = 82;      // 82 lit, 83 dim windows
constexpr int kStar = 84;        // 84 faint, 85 bright stars
constexpr int kSkyRows = 28;
constexpr int kBarRows = 5;

// The letter face colour of glyph row g, relative to the baseline row: a chrome ramp with a sky half above the
// horizon line and a golden ground half below it.
Rgb FaceColour(int g, int baseline, int x_height) {
  const int horizon = baseline - x_height / 2;
  if (g <= horizon) {
    const double t = std::clamp((g - (baseline - 22.0)) / (horizon - (baseline - 22.0)), 0.0, 1.0);
    return Gradient({{14, 24, 56}, {30, 46, 63}, {52, 60, 63}, {63, 63, 63}}, t);
  }
  const double t = std::clamp((g - horizon - 1.0) / (baseline + 6.0 - horizon - 1.0), 0.0, 1.0);
  return Gradient({{42, 18, 4}, {58, 32, 6}, {63, 48, 14}, {63, 60, 36}}, t);
}

}  // namespace

Picture DrawFontPicture(GlyphPen& pen) {
  constexpr int kSuper = 4;
  constexpr double kOutlinePx = 1.3;
  // The largest size at which every glyph, with its outline and a 1-pixel margin, fits the 30 x 30 cell.
  int size = 30, ascent = 0, descent = 0;
  for (; size > 10; --size) {
    int widest = 0;
    ascent = descent = 0;
    for (const char* row : kGlyphRows) {
      for (int c = 0; c < 10; ++c) {
        if (row[c] == ' ') continue;
        const GlyphPen::Box box = pen.Measure(static_cast<char32_t>(row[c]), size * kSuper);
        ascent = std::max(ascent, box.top);
        descent = std::max(descent, box.rows - box.top);
        widest = std::max(widest, box.width);
      }
    }
    const double room = kGlyphSize - 2.0 - 2.0 * kOutlinePx;
    if ((ascent + descent) / double(kSuper) <= room && widest / double(kSuper) <= room) break;
  }
  const double span = (ascent + descent) / double(kSuper);
  const int baseline = static_cast<int>(std::lround((kGlyphSize - span) / 2.0 + ascent / double(kSuper)));
  const int x_height = pen.Measure(U'x', size).top;

  Picture font;
  std::vector<Rgb> faces;
  for (int g = 0; g < 32; ++g) faces.push_back(FaceColour(g, baseline, x_height));
  SetLetteringColours(&font, kLetters, {10, 6, 24}, faces);
  // The flag dots: warm, white and cool, none of them used by the letters.
  font.palette[kFlagDotColours[0]] = {63, 36, 8};
  font.palette[kFlagDotColours[1]] = {60, 62, 63};
  font.palette[kFlagDotColours[2]] = {14, 44, 63};
  // The band's colours.
  const std::vector<Rgb> copper = {{18, 7, 2}, {50, 26, 10}, {63, 52, 34}, {42, 20, 6}, {16, 6, 2}};
  for (int i = 0; i < kBarRows; ++i) font.palette[kCopper + i] = copper[i];
  font.Ramp(kSky, kSkyRows, {{1, 1, 10}, {10, 4, 26}, {30, 8, 34}, {52, 16, 30}, {63, 34, 16}});
  font.Ramp(kSun, 16, {{63, 62, 40}, {63, 50, 14}, {63, 28, 8}});
  font.palette[kCityDark] = {3, 2, 9};
  font.palette[kCityRim] = {22, 10, 26};
  font.palette[kWindow] = {63, 54, 22};
  font.palette[kWindow + 1] = {40, 26, 8};
  font.palette[kStar] = {30, 30, 42};
  font.palette[kStar + 1] = {63, 63, 63};

  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 10; ++c) {
      const char character = kGlyphRows[r][c];
      if (character == ' ') continue;
      // The scroller takes the 2 from one row below its cell, so it is drawn one row lower here.
      const int drop = character == '2' ? 1 : 0;
      const GlyphPen::Box box = pen.Measure(static_cast<char32_t>(character), size * kSuper);
      Mask fine(kGlyphSize * kSuper, kGlyphSize * kSuper);
      const int pen_x = (fine.width - box.width) / 2 - box.left;
      pen.Draw(std::u32string(1, static_cast<char32_t>(character)), size * kSuper, pen_x,
               (baseline + drop) * kSuper, &fine);
      const ShadedShape shape = Shade(fine, kSuper, kOutlinePx, 1.1, -1.0, -1.4);
      for (int y = 0; y < kGlyphSize; ++y) {
        for (int x = 0; x < kGlyphSize; ++x) {
          const int index = LetteringIndex(shape, static_cast<size_t>(y) * kGlyphSize + x, kLetters, std::max(0, y - drop), 0.05f);
          font.At(30 * c + x, 30 * r + y) = static_cast<uint8_t>(std::max(0, index));
        }
      }
    }
  }
  return font;
}

Picture DrawBandPicture(const Picture& font) {
  Picture band;
  band.palette = font.palette;
  Random random(0x5ca1ab1e);
  auto put = [&](int x, int y, int index) { band.Put(x, kBandFirstRow + y, static_cast<uint8_t>(index)); };
  constexpr int horizon = kBarRows + kSkyRows - 1;  // the last sky row, just above the lower bar
  for (int x = 0; x < kScreenWidth; ++x) {
    for (int i = 0; i < kBarRows; ++i) {
      put(x, i, kCopper + i);
      put(x, kBandRows - kBarRows + i, kCopper + i);
    }
    for (int y = kBarRows; y <= horizon; ++y) put(x, y, kSky + y - kBarRows);
  }
  // Rivets in the bars.
  for (int x = 6; x < kScreenWidth; x += 16) {
    for (int bar : {0, kBandRows - kBarRows}) {
      put(x, bar + 1, kCopper + 2);
      put(x + 1, bar + 1, kCopper + 1);
      put(x, bar + 2, kCopper + 1);
      put(x + 1, bar + 2, kCopper + 4);
    }
  }
  // Stars in the dark upper sky.
  for (int i = 0; i < 36; ++i) {
    const int x = random.Range(0, kScreenWidth - 1), y = random.Range(kBarRows, kBarRows + 10);
    put(x, y, kStar + (random.Range(0, 3) == 0 ? 1 : 0));
  }
  // The setting sun, cut by widening dark slots towards the horizon.
  constexpr double sun_x = 212.5, sun_y = horizon - 4.0, sun_r = 15.0;
  for (int y = horizon - 20; y <= horizon; ++y) {
    const int from_horizon = horizon - y;
    if (from_horizon == 1 || from_horizon == 4 || from_horizon == 8) continue;  // the dark slots
    for (int x = 190; x < 236; ++x) {
      if (std::hypot(x - sun_x, y - sun_y) > sun_r) continue;
      put(x, y, kSun + std::clamp(static_cast<int>((y - (sun_y - sun_r)) * 16 / (sun_r + 5.0)), 0, 15));
    }
  }
  // The city skyline: blocks of random width and height, with a lit roof edge, windows and a few masts.
  for (int x = 0; x < kScreenWidth;) {
    const int width = random.Range(7, 20);
    // Low roofs in front of the sun, so that it shows above them.
    const bool before_sun = x + width > sun_x - sun_r && x < sun_x + sun_r;
    const int height = before_sun ? random.Range(3, 7) : random.Range(6, 21);
    const int top = horizon - height + 1;
    const bool tower = random.Range(0, 4) == 0;
    for (int bx = x; bx < std::min(kScreenWidth, x + width); ++bx) {
      for (int y = top; y <= horizon; ++y) put(bx, y, y == top ? kCityRim : kCityDark);
    }
    if (tower) {
      const int mast = x + width / 2;
      for (int y = top - random.Range(3, 6); y < top; ++y) put(mast, y, kCityRim);
    }
    for (int wy = top + 2; wy <= horizon - 1; wy += 3) {
      for (int wx = x + 2; wx < x + width - 2; wx += 3) {
        const int lit = random.Range(0, 9);
        if (lit < 3) put(wx, wy, kWindow + (lit == 0 ? 1 : 0));
      }
    }
    x += width + random.Range(0, 2);
  }
  return band;
}

}  // namespace art
