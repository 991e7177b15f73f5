// The intro picture (slot 2): the title in chrome letters over a striped setting sun, two mountain ranges and
// the sun's reflection in the water, on a black night sky so that its white flash shows a clear silhouette.
#include <algorithm>
#include <cmath>

#include "art_common.h"

namespace art {
namespace {

constexpr Lettering kTitle = {1, 128};  // 4 outline shades, 32 rows x 4 letter shades
constexpr int kSun = 16;          // 32 rows of the sun, top to bottom
constexpr int kFarRange = 48;     // 16 shades, lit rim to shadow
constexpr int kNearRange = 64;    // 16 shades, lit rim to shadow
constexpr int kWater = 96;        // 16 shades of the reflection
constexpr int kStars = 112;       // 4 brightnesses
constexpr int kHorizon = 152;

// A mountain ridge: the height above the horizon for every column, by midpoint displacement.
std::vector<double> Ridge(uint32_t seed, double base, double roughness, double peak) {
  constexpr int kPoints = 257;
  std::vector<double> h(kPoints, 0.0);
  Random random(seed);
  h[0] = base + random.Uniform() * peak;
  h[kPoints - 1] = base + random.Uniform() * peak;
  double spread = peak;
  for (int step = kPoints - 1; step > 1; step /= 2) {
    for (int i = step / 2; i < kPoints; i += step) {
      h[i] = (h[i - step / 2] + h[i + step / 2]) / 2.0 + (random.Uniform() - 0.5) * spread;
    }
    spread *= roughness;
  }
  std::vector<double> columns(kScreenWidth);
  for (int x = 0; x < kScreenWidth; ++x) {
    const double p = x * (kPoints - 1) / double(kScreenWidth - 1);
    const int i = std::min(static_cast<int>(p), kPoints - 2);
    columns[x] = std::max(2.0, h[i] + (h[i + 1] - h[i]) * (p - i));
  }
  return columns;
}

}  // namespace

Picture DrawIntroPicture(GlyphPen& pen) {
  Picture picture;
  // Chrome: a sky above the middle line of the letters, golden ground below it.
  std::vector<Rgb> faces;
  for (int g = 0; g < 32; ++g) {
    faces.push_back(g < 16 ? Gradient({{10, 20, 52}, {28, 44, 63}, {56, 62, 63}}, g / 15.0)
                           : Gradient({{40, 16, 4}, {60, 36, 8}, {63, 56, 24}, {63, 63, 50}}, (g - 16) / 15.0));
  }
  SetLetteringColours(&picture, kTitle, {16, 6, 28}, faces);
  picture.Ramp(kSun, 32, {{63, 63, 36}, {63, 52, 12}, {63, 30, 10}, {58, 12, 26}, {44, 4, 36}});
  picture.Ramp(kFarRange, 16, {{44, 18, 42}, {24, 8, 32}, {10, 3, 18}});
  picture.Ramp(kNearRange, 16, {{52, 30, 34}, {14, 6, 20}, {4, 2, 8}, {2, 1, 5}});
  picture.Ramp(kWater, 16, {{63, 50, 20}, {56, 20, 24}, {26, 4, 26}});
  picture.Ramp(kStars, 4, {{16, 16, 26}, {63, 63, 63}});

  Random random(0x1993cafe);
  // Stars over the whole sky; the sun, the mountains and the title cover what lies behind them.
  for (int i = 0; i < 120; ++i) {
    const int x = random.Range(0, kScreenWidth - 1), y = random.Range(0, kHorizon - 20);
    const int brightness = random.Range(0, 9) < 7 ? random.Range(0, 1) : random.Range(2, 3);
    picture.At(x, y) = static_cast<uint8_t>(kStars + brightness);
  }
  for (int i = 0; i < 6; ++i) {
    const int x = random.Range(8, kScreenWidth - 9), y = random.Range(6, 110);
    for (int d = -2; d <= 2; ++d) {
      picture.Put(x + d, y, static_cast<uint8_t>(kStars + (d == 0 ? 3 : 3 - std::abs(d))));
      picture.Put(x, y + d, static_cast<uint8_t>(kStars + (d == 0 ? 3 : 3 - std::abs(d))));
    }
  }

  // The sun, cut by dark slots that widen towards the horizon.
  constexpr double kSunX = 160.0, kSunY = 110.0, kSunRadius = 47.0;
  for (int y = static_cast<int>(kSunY - kSunRadius); y < kHorizon; ++y) {
    const double below_middle = (y - (kSunY - 14.0)) / (kHorizon - (kSunY - 14.0));
    if (below_middle > 0) {
      const double period = 10.0 - 4.0 * below_middle;
      const double phase = std::fmod(y - (kSunY - 14.0), period);
      if (phase < 1.0 + 3.0 * below_middle) continue;
    }
    for (int x = 0; x < kScreenWidth; ++x) {
      if (std::hypot(x + 0.5 - kSunX, y + 0.5 - kSunY) > kSunRadius) continue;
      const int row = std::clamp(static_cast<int>((y - (kSunY - kSunRadius)) * 32 / (kHorizon - (kSunY - kSunRadius))), 0, 31);
      picture.At(x, y) = static_cast<uint8_t>(kSun + row);
    }
  }

  // Two mountain ranges, lit from behind by the sun: the rim of each ridge glows, the slopes fall into shadow.
  // The sun sets into a valley between them.
  const std::vector<double> far_ridge = Ridge(0x0a1b2c3d, 30.0, 0.62, 60.0);
  const std::vector<double> near_ridge = Ridge(0x77aa5511, 10.0, 0.62, 44.0);
  for (int x = 0; x < kScreenWidth; ++x) {
    const double glow = std::exp(-std::pow((x - kSunX) / 90.0, 2.0));
    const double valley = 1.0 - 0.75 * std::exp(-std::pow((x - kSunX) / 55.0, 2.0));
    for (int pass = 0; pass < 2; ++pass) {
      const double height = (pass == 0 ? far_ridge[x] : near_ridge[x] * valley) * valley;
      const int first = pass == 0 ? kFarRange : kNearRange;
      const int top = kHorizon - static_cast<int>(std::lround(height));
      for (int y = top; y < kHorizon; ++y) {
        const double depth = (y - top) / (pass == 0 ? 10.0 : 6.0) + (1.0 - glow) * 5.0;
        picture.At(x, y) = static_cast<uint8_t>(first + std::clamp(static_cast<int>(depth), 0, 15));
      }
    }
  }

  // The reflection: broken streaks under the sun that narrow and darken towards the viewer.
  for (int y = kHorizon + 1; y < kScreenHeight; y += 2) {
    const double t = (y - kHorizon) / double(kScreenHeight - kHorizon);
    const double half = kSunRadius * (1.0 - 0.55 * t) * (0.8 + 0.2 * std::sin(y * 1.7));
    const int shade = std::clamp(static_cast<int>(t * 16.0), 0, 15);
    for (int x = static_cast<int>(kSunX - half); x < static_cast<int>(kSunX + half); ++x) {
      if (std::sin(x * 0.23 + y * 1.3) + std::sin(x * 0.071 - y * 0.9) < -1.2 + 2.2 * t) continue;
      picture.At(x, y) = static_cast<uint8_t>(kWater + shade);
    }
  }

  // The title, slanted, in the upper third.
  constexpr int kSuper = 4;
  constexpr double kSlant = 0.22;
  const std::u32string title = U"SKYWARD";
  int size = 80;
  while (size > 20 && pen.TextWidth(title, size * kSuper, kSlant, 2 * kSuper) > 300 * kSuper) --size;
  const GlyphPen::Box cap = pen.Measure(U'K', size * kSuper);
  const int width = pen.TextWidth(title, size * kSuper, kSlant, 2 * kSuper);
  Mask fine(kScreenWidth * kSuper, 90 * kSuper);
  const int top = 12;
  pen.Draw(title, size * kSuper, (kScreenWidth * kSuper - width) / 2, top * kSuper + cap.top, &fine, kSlant,
           2 * kSuper);
  const ShadedShape shape = Shade(fine, kSuper, 2.0, 2.2, -1.0, -1.3);
  const double cap_rows = cap.top / double(kSuper);
  for (int y = 0; y < shape.height; ++y) {
    for (int x = 0; x < shape.width; ++x) {
      const int g = std::clamp(static_cast<int>((y - top) * 32 / cap_rows), 0, 31);
      const int index = LetteringIndex(shape, static_cast<size_t>(y) * shape.width + x, kTitle, g, 0.05f);
      if (index >= 0) picture.At(x, y) = static_cast<uint8_t>(index);
    }
  }
  return picture;
}

}  // namespace art
