// The plasma cloud: a random cloud by recursive midpoint subdivision, drawn point by point straight into the
// visible screen (so the viewer watches it grow), then 576 steps of palette cycling that make its bands flow.
#include "effects/plasma_cloud.h"

#include <cstdlib>

#include "display/vga.h"
#include "effects/effects.h"
#include "platform/keyboard.h"
#include "platform/time_of_day.h"

Palette CloudPalette{};
uint32_t RandomSeed = 0;

void ResetPlasmaCloud() {
  CloudPalette.fill(0);
  RandomSeed = 0;
}

namespace {

constexpr int kCloudColours = 194;  // entries 0..193 go to the DAC; 194..255 keep what the DAC holds
constexpr int kUploadSplit = 126;
constexpr uint8_t kCornerColour = 190;
constexpr int kCycleSteps = 576;    // six full turns of the 192 cycled entries, two entries per step

// Index 0 means "not set yet" while the cloud is built; the screen starts all 0 after the mode set.
void PutPixel(int16_t x, int16_t y, uint8_t colour) {
  ChargePixelCall();
  WriteScreen(static_cast<uint16_t>(kScreenWidth * y + x), colour);
}

uint8_t GetPixel(int16_t x, int16_t y) {
  ChargePixelCall();
  return ReadScreen(static_cast<uint16_t>(kScreenWidth * y + x));
}

void SetCloudEntry(int entry, int red, int green, int blue) {
  CloudPalette[3 * entry] = static_cast<uint8_t>(red);
  CloudPalette[3 * entry + 1] = static_cast<uint8_t>(green);
  CloudPalette[3 * entry + 2] = static_cast<uint8_t>(blue);
}

void BuildCloudPalette() {
  SetCloudEntry(0, 0, 0, 0);
  for (int i = 0; i < 64; ++i) {
    SetCloudEntry(1 + i, 0, i, i);             // black rising to full cyan
    SetCloudEntry(65 + i, 0, 63 - i, 63 - i);  // full cyan falling to black
    SetCloudEntry(129 + i, i, 0, i);           // black rising to full magenta
  }
}

}  // namespace

void SeedRandom() {
  const TimeOfDay now = GetTimeOfDay();
  RandomSeed = uint32_t{now.second} * 16'777'216u + uint32_t{now.hundredths} * 65'536u + uint32_t{now.hour} * 256u +
               uint32_t{now.minute};
}

double RandomFraction() {
  RandomSeed = RandomSeed * 134'775'813u + 1u;  // mod 2^32
  // The seed read as a signed number; its magnitude reaches 2^31 (a result of exactly 1) for the seed 80000000h.
  const int64_t signed_seed = static_cast<int32_t>(RandomSeed);
  return static_cast<double>(std::llabs(signed_seed)) / 2'147'483'648.0;
}

void SetEdgePoint(int16_t xa, int16_t ya, int16_t x, int16_t y, int16_t xb, int16_t yb) {
  if (GetPixel(x, y) != 0) return;
  const int distance = std::abs(xa - xb) + std::abs(ya - yb);
  const int sum = GetPixel(xa, ya) + GetPixel(xb, yb);
  const double r = RandomFraction();
  // Every term is exact in double precision, so the clamps below see the true value.
  double v = sum / 2.0 + (r - 0.5) * distance * 2;
  if (v < 1) v = 1;
  if (v >= 193) v = 192;
  PutPixel(x, y, static_cast<uint8_t>(v));
}

void Subdivide(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (x2 - x1 < 2 && y2 - y1 < 2) return;
  const auto xm = static_cast<int16_t>((x1 + x2) / 2);
  const auto ym = static_cast<int16_t>((y1 + y2) / 2);
  SetEdgePoint(x1, y1, xm, y1, x2, y1);  // top
  SetEdgePoint(x2, y1, x2, ym, x2, y2);  // right
  SetEdgePoint(x1, y2, xm, y2, x2, y2);  // bottom
  SetEdgePoint(x1, y1, x1, ym, x1, y2);  // left
  // The centre is the plain mean of the corners, without displacement. A mean of 0 (corners next to the
  // still unset top-right corner) leaves the point counted as not set, as on the DOS machine.
  if (GetPixel(xm, ym) == 0) {
    const int sum = GetPixel(x1, y1) + GetPixel(x2, y1) + GetPixel(x2, y2) + GetPixel(x1, y2);
    PutPixel(xm, ym, static_cast<uint8_t>(sum / 4));
  }
  Subdivide(x1, y1, xm, ym);  // top left
  Subdivide(xm, y1, x2, ym);  // top right
  Subdivide(xm, ym, x2, y2);  // bottom right
  Subdivide(x1, ym, xm, y2);  // bottom left
}

void RotatePalette(Palette& palette, int16_t first, int16_t last, int16_t step) {
  const Palette before = palette;
  const int n = last - first + 1;
  // The modulo is taken of i + step itself, not of its distance from first: with (1, 192, 1) the colours move
  // down two entries per step, and 96 steps make a full turn.
  for (int i = first; i <= last; ++i) {
    const int from = (i + step) % n + first;
    for (int c = 0; c < 3; ++c) palette[3 * i + c] = before[3 * from + c];
  }
  UploadPalette(palette, kCloudColours, kUploadSplit);
}

void PlasmaCloud() {
  SetGraphicsMode();
  BuildCloudPalette();
  SeedRandom();
  UploadPalette(CloudPalette, kCloudColours, kUploadSplit);
  // Three corners only: (319, 0) stays 0 until the build reaches it, which darkens the top right.
  PutPixel(0, 0, kCornerColour);
  PutPixel(kScreenWidth - 1, kScreenHeight - 1, kCornerColour);
  PutPixel(0, kScreenHeight - 1, kCornerColour);
  Subdivide(0, 0, kScreenWidth - 1, kScreenHeight - 1);
  for (int step = 0; step < kCycleSteps; ++step) {
    RotatePalette(CloudPalette, 1, 192, 1);
    if (KeyWaiting()) return;
  }
}
