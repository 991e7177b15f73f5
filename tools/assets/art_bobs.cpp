// The five shade-bob pictures (slots 3..7): the 19 x 19 bob in the top-left corner and a palette made for
// stamping. A stamp turns index 0 into 255 and lowers any other index by k, so a pixel hit n times shows index
// 255 - k (n - 1) until it reaches 0 and starts again at 255: each palette is a colour scheme along n that starts
// dim, builds up through its colours and comes back to black at index 0, so deep overlaps wrap round smoothly.
// Below the bob (rows the show never loads) a short sample trail shows the scheme for the previews.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "art_common.h"

namespace art {
namespace {

struct BobLook {
  int radius_squared;       // the mask: pixels within this squared distance of the centre
  std::vector<Rgb> scheme;  // colours evenly along the hits n = 1 .. 256 / k, the last one met at index 0
};

const BobLook& Look(int variant) {
  static const BobLook looks[5] = {
      // 1: fire, red through orange and yellow to white, then a second, hotter round.
      {90,
       {{18, 3, 0}, {34, 4, 0}, {54, 14, 0}, {63, 34, 0}, {63, 54, 8}, {63, 63, 40}, {63, 46, 6}, {56, 20, 0},
        {36, 4, 2}, {54, 12, 4}, {63, 36, 4}, {63, 58, 20}, {63, 63, 63}, {63, 44, 10}, {48, 14, 2}, {24, 4, 1},
        {0, 0, 0}}},
      // 2: ocean, deep blue to cyan and white foam, then teal and aqua.
      {90,
       {{4, 10, 26}, {4, 16, 38}, {6, 26, 48}, {8, 40, 56}, {20, 54, 60}, {44, 63, 63}, {63, 63, 63}, {30, 56, 62},
        {8, 36, 54}, {4, 20, 44}, {10, 40, 50}, {24, 58, 54}, {50, 63, 58}, {20, 48, 58}, {6, 26, 46}, {2, 12, 28},
        {0, 0, 0}}},
      // 3: purple to magenta to gold and back through lilac.
      {98,
       {{14, 3, 18}, {26, 6, 36}, {42, 10, 50}, {56, 18, 44}, {63, 32, 28}, {63, 48, 14}, {63, 60, 30}, {63, 63, 54},
        {63, 50, 16}, {54, 30, 10}, {46, 12, 36}, {30, 6, 46}, {44, 20, 56}, {60, 44, 60}, {40, 16, 48}, {20, 4, 26},
        {0, 0, 0}}},
      // 4: a rainbow from violet round to magenta.
      {90,
       {{14, 0, 20}, {32, 0, 50}, {8, 16, 63}, {0, 48, 63}, {4, 63, 24}, {60, 63, 0}, {63, 36, 0}, {63, 6, 8},
        {56, 0, 40}, {28, 0, 36}, {10, 0, 14}, {0, 0, 0}}},
      // 5: ice, navy to sky blue to white and back.
      {85,
       {{7, 12, 27}, {9, 20, 44}, {14, 34, 60}, {30, 50, 63}, {52, 62, 63}, {63, 63, 63}, {40, 58, 63}, {16, 36, 58},
        {8, 14, 36}, {3, 5, 14}, {0, 0, 0}}},
  };
  return looks[variant - 1];
}

}  // namespace

Picture DrawBobPicture(int variant) {
  const BobLook& look = Look(variant);
  const int k = kBobVariants[variant - 1].k;
  const int cycle = 255 / k + 1;  // hits until a pixel is back at 0
  Picture picture;
  // Visited indices: hit n shows 255 - k (n - 1); the others copy the visited index just above them.
  for (int n = 1; n < cycle; ++n) picture.palette[255 - k * (n - 1)] = Gradient(look.scheme, (n - 1) / double(cycle - 1));
  for (int i = 254; i >= 1; --i) {
    if (i % k != 0) picture.palette[i] = picture.palette[std::min(255, (i / k + 1) * k)];
  }
  picture.palette[0] = {0, 0, 0};

  // The mask, drawn as a shaded ball in the colours of the first hits so that the preview shows it.
  std::vector<uint8_t> mask(kBobSize * kBobSize, 0);
  for (int r = 0; r < kBobSize; ++r) {
    for (int c = 0; c < kBobSize; ++c) {
      const int dx = c - 9, dy = r - 9;
      const int d2 = dx * dx + dy * dy;
      if (d2 > look.radius_squared) continue;
      const double lit = std::clamp(1.0 - std::hypot(dx + 3.0, dy + 3.0) / 14.0, 0.0, 1.0);
      const int n = 1 + static_cast<int>(std::lround(lit * (cycle - 1) * 0.3));
      mask[r * kBobSize + c] = static_cast<uint8_t>(255 - k * (n - 1));
      picture.At(c, r) = mask[r * kBobSize + c];
    }
  }
  // A sample trail: the bob stamped along a small Lissajous figure below the rows that the show reads.
  constexpr int kSampleStamps = 2400;
  for (int s = 0; s < kSampleStamps; ++s) {
    const double a = 2.0 * std::numbers::pi * s / kSampleStamps;
    const int x = static_cast<int>(std::lround(150.5 + 135.0 * std::sin(2.0 * a + 0.4 * variant)));
    const int y = static_cast<int>(std::lround(102.0 + 66.0 * std::sin(3.0 * a)));
    StampBob(mask.data(), kBobSize, static_cast<uint16_t>(320 * y + x), k, picture.pixels.data());
  }
  return picture;
}

}  // namespace art
