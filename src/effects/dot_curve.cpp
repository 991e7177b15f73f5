// The dot curve: 1800 dots of a Lissajous-style figure whose rows slide one table entry per page draw.
#include <cmath>

#include "display/vga.h"
#include "effects/curve_loop.h"
#include "effects/effects.h"

void DotCurve() {
  SetGraphicsMode();
  SetUnchainedMode();
  SetPaletteEntry(31, 21, 63, 40);
  // The angle is accumulated, as the DOS program did; nearbyint rounds to nearest, ties to even.
  double angle = 0;
  for (int i = 1; i <= kCurveDots; ++i) {
    CurveY[i] = static_cast<int16_t>(std::nearbyint(100 * std::sin(angle) * std::sin(0.7 * angle)) + 100);
    CurveX[i] = static_cast<int16_t>(std::nearbyint(std::cos(1.1 * angle) * 150 * std::cos(angle)) + 160);
    angle += 0.025;
  }
  PlayCurve(1);
}
