// The dot-curve frame loop.
#include "effects/curve_loop.h"

#include <algorithm>
#include <iterator>

#include "display/vga.h"
#include "effects/effects.h"
#include "platform/keyboard.h"

int16_t CurveX[kCurveDots + 1];
int16_t CurveY[kCurveDots + 1];
uint16_t DrawnOffsets[2][kCurveDots + 1];
uint16_t CurvePhase = 1;
uint16_t CurveFrames = 0;

void ResetCurveLoop() {
  std::fill(std::begin(CurveX), std::end(CurveX), int16_t{0});
  std::fill(std::begin(CurveY), std::end(CurveY), int16_t{0});
  for (auto& page : DrawnOffsets) std::fill(std::begin(page), std::end(page), uint16_t{0});
  CurvePhase = 1;
  CurveFrames = 0;
}

namespace {

constexpr uint16_t kLastDoubleFrame = 300;       // the loop ends once more double frames than this are done
constexpr uint16_t kPageBase[2] = {0x0000, 0x4000};  // planar address of page 0 (A000h) and page 1 (A400h)
constexpr uint8_t kStartHigh[2] = {0x00, 0x40};      // display start high byte that shows each page

// One byte on a page: the map mask is set to the pixel's plane before every single byte, as on the DOS machine.
void PutPagePixel(int page, uint16_t offset, uint8_t colour) {
  SetMapMask(static_cast<uint8_t>(1u << (offset & 3)));
  WritePlanes(static_cast<uint16_t>(kPageBase[page] + (offset >> 2)), colour);
}

// One page draw: show the other page from the next retrace, wait for it, then erase this page's old dots and
// plot the new ones. Offsets are 16-bit unsigned arithmetic.
void DrawPage(int page, uint16_t phase_step) {
  uint16_t k = CurvePhase;
  CurvePhase = static_cast<uint16_t>(CurvePhase + phase_step);
  if (CurvePhase >= kCurveDots + 1) CurvePhase = 1;
  SetDisplayStart(kStartHigh[1 - page]);
  WaitRetraceStart();
  for (int j = 1; j <= kCurveDots; ++j) PutPagePixel(page, DrawnOffsets[page][j], 0);
  for (int j = 1; j <= kCurveDots; ++j) {
    const uint16_t offset = static_cast<uint16_t>((CurveY[k] - 1) * kScreenWidth + CurveX[j]);
    DrawnOffsets[page][j] = offset;
    if (++k >= kCurveDots + 1) k = 1;
    PutPagePixel(page, offset, static_cast<uint8_t>(j & 0xFF));  // colour j mod 256
  }
}

}  // namespace

void PlayCurve(uint16_t phase_step) {
  CurvePhase = 1;
  CurveFrames = 0;
  for (;;) {
    DrawPage(0, phase_step);
    DrawPage(1, phase_step);
    ++CurveFrames;
    if (KeyWaiting()) return;  // the key stays in the buffer
    if (CurveFrames > kLastDoubleFrame) return;
  }
}
