// The wobble picture (slot 8): a wall of bevelled tiles between two copper bars with a big golden logo and its
// shadow, in picture rows 0..139 across the full width. Tile edges and the logo's strokes are vertical, so the
// sine shift of each row shows as a clear ripple.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "art_common.h"

namespace art {
namespace {

constexpr Lettering kLogo = {1, 128};  // 4 outline shades, 32 rows x 4 letter shades
constexpr int kTiles = 16;       // 8 depth bands x 6: light tile face, lit edge, dark edge, then the dark tile's
constexpr int kShadowTiles = 72; // the same under the logo's shadow
constexpr int kBar = 120;        // 6 rows of copper
constexpr int kRows = 140;
constexpr int kBarRows = 6;
constexpr int kTile = 20;

}  // namespace

Picture DrawWobblePicture(GlyphPen& pen) {
  Picture picture;
  // Polished gold with a dark band across the middle.
  std::vector<Rgb> faces;
  for (int g = 0; g < 32; ++g) {
    faces.push_back(Gradient({{63, 63, 44}, {63, 52, 14}, {56, 32, 4}, {40, 16, 2}, {58, 36, 8}, {63, 58, 30}}, g / 31.0));
  }
  SetLetteringColours(&picture, kLogo, {12, 4, 2}, faces);
  for (int band = 0; band < 8; ++band) {
    // Brighter towards the middle rows, as if lit from the front.
    const double lift = 0.55 + 0.45 * std::sin((band + 0.5) / 8.0 * std::numbers::pi);
    const Rgb light_face = Scale({14, 18, 44}, lift), dark_face = Scale({22, 6, 30}, lift);
    const Rgb colours[6] = {light_face, Mix(light_face, {50, 56, 63}, 0.5), Scale(light_face, 0.45),
                            dark_face,  Mix(dark_face, {50, 30, 56}, 0.45), Scale(dark_face, 0.45)};
    for (int i = 0; i < 6; ++i) {
      picture.palette[kTiles + 6 * band + i] = colours[i];
      picture.palette[kShadowTiles + 6 * band + i] = Scale(colours[i], 0.38);
    }
  }
  const Rgb copper[kBarRows] = {{16, 6, 2}, {44, 22, 8}, {63, 50, 32}, {56, 34, 14}, {36, 14, 4}, {14, 5, 1}};
  for (int i = 0; i < kBarRows; ++i) picture.palette[kBar + i] = copper[i];

  // The logo and its shadow, from one outline of the letters.
  constexpr int kSuper = 4;
  const std::u32string logo = U"KTV";
  int size = 160;
  while (size > 20 && pen.TextWidth(logo, size * kSuper, 0.0, 6 * kSuper) > 270 * kSuper) --size;
  while (size > 20 && pen.Measure(U'K', size * kSuper).top > 96 * kSuper) --size;
  const int cap_top = pen.Measure(U'K', size * kSuper).top;
  const int width = pen.TextWidth(logo, size * kSuper, 0.0, 6 * kSuper);
  const int top = (kRows - cap_top / kSuper) / 2 - 3;
  Mask fine(kScreenWidth * kSuper, kRows * kSuper);
  pen.Draw(logo, size * kSuper, (kScreenWidth * kSuper - width) / 2, top * kSuper + cap_top, &fine, 0.0, 6 * kSuper);
  const ShadedShape shape = Shade(fine, kSuper, 2.0, 3.0, -1.0, -1.3);
  auto covered = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < shape.width && y < shape.height && shape.outline[y * shape.width + x] > 0.5f;
  };

  for (int y = 0; y < kRows; ++y) {
    const int band = std::min(7, y * 8 / kRows);
    for (int x = 0; x < kScreenWidth; ++x) {
      if (y < kBarRows || y >= kRows - kBarRows) {
        picture.At(x, y) = static_cast<uint8_t>(kBar + (y < kBarRows ? y : y - (kRows - kBarRows)));
        continue;
      }
      const int tx = x % kTile, ty = (y - kBarRows) % kTile;
      const bool dark_tile = ((x / kTile) + ((y - kBarRows) / kTile)) % 2 == 1;
      // The bevel: top and left edges catch the light, bottom and right ones fall into shadow, mitred at the
      // corners.
      const bool lit_edge = tx < 2 || ty < 2, dark_edge = tx >= kTile - 2 || ty >= kTile - 2;
      const int part = lit_edge && tx + ty < kTile - 1 ? 1 : (lit_edge || dark_edge) ? 2 : 0;
      const bool shadow = covered(x - 7, y - 6);
      picture.At(x, y) = static_cast<uint8_t>((shadow ? kShadowTiles : kTiles) + 6 * band + (dark_tile ? 3 : 0) + part);
    }
  }
  const double cap_rows = cap_top / double(kSuper);
  for (int y = kBarRows; y < kRows - kBarRows; ++y) {
    for (int x = 0; x < shape.width; ++x) {
      const int g = std::clamp(static_cast<int>((y - top) * 32 / cap_rows), 0, 31);
      const int index = LetteringIndex(shape, static_cast<size_t>(y) * shape.width + x, kLogo, g, 0.35f);
      if (index >= 0) picture.At(x, y) = static_cast<uint8_t>(index);
    }
  }
  return picture;
}

}  // namespace art
