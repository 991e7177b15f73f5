// The elastic dot curve: the figure's size follows a triangle wave along the table, and the rows slide two
// entries per page draw, so the figure stretches and contracts as it moves.
#include <cmath>

#include "display/vga.h"
#include "effects/curve_loop.h"
#include "effects/effects.h"

void ElasticCurve() {
  SetGraphicsMode();
  SetUnchainedMode();
  SetPaletteEntry(31, 0, 63, 0);
  double angle = 0;
  uint16_t amplitude = 50;
  int16_t amplitude_step = -1;  // first down to 49, then up to 116 and back, a period of 134 entries
  for (int i = 1; i <= kCurveDots; ++i) {
    CurveY[i] = static_cast<int16_t>(std::nearbyint(std::sin(1.5132749 * angle) * amplitude * 0.7) + 100);
    CurveX[i] = static_cast<int16_t>(
        std::nearbyint(std::cos(1.1 * angle) * amplitude * std::sin(1.7834647 * angle) * 1.5) + 160);
    amplitude = static_cast<uint16_t>(amplitude + amplitude_step);
    if (amplitude < 50) amplitude_step = 1;
    if (amplitude > 115) amplitude_step = -1;
    angle += 0.005;
  }
  PlayCurve(2);
}
