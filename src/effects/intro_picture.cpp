// The intro picture: drawn while the colour table is black, flashed up as a white silhouette, then faded into
// its own palette and held for six seconds. It tests no key.
#include "data/records.h"
#include "display/palette.h"
#include "display/vga.h"
#include "effects/effects.h"
#include "effects/sequencer_calls.h"
#include "platform/clock.h"
#include "platform/memory.h"

namespace {

constexpr uint32_t kWorkParagraphs = 6000;
constexpr uint16_t kTopRecord = 1014;     // picture slot 2: header, palette, pixels 0 to 31,199
constexpr uint16_t kTopRecords = 250;
constexpr uint16_t kBottomRecord = 1264;  // slot 2 from byte 32,000: pixels 31,200 on
constexpr uint16_t kBottomRecords = 260;
constexpr uint16_t kBottomFirstPixel = 31200;  // column 160 of row 97

void* WorkBuffer = nullptr;

}  // namespace

void ShowIntroPicture() {
  SetGraphicsMode();
  WorkBuffer = ReserveParagraphs(kWorkParagraphs);
  if (!WorkBuffer) AbortOutOfMemory();
  CurrentPalette.fill(0);
  UploadPalette(CurrentPalette, 256, 126);  // black: the drawing below does not show

  // The original copied with a loop of single byte stores into the window, not a block move, so each pixel is
  // one charged byte write here too.
  const int file = OpenRecordFile("skyward.002");
  ReadRecords(file, "skyward.002", kBottomRecord, kBottomRecords, LoadBuffer);
  for (uint32_t d = kBottomFirstPixel; d < kScreenBytes; ++d)
    WriteScreen(static_cast<uint16_t>(d), LoadBuffer[d - kBottomFirstPixel]);
  ReadRecords(file, "skyward.002", kTopRecord, kTopRecords, LoadBuffer);
  for (uint32_t d = 0; d < kBottomFirstPixel; ++d)
    WriteScreen(static_cast<uint16_t>(d), LoadBuffer[d + kPicturePixelByte]);
  CloseRecordFile(file, "skyward.002");

  // The silhouette: colour 0 black, every other colour white, all 256 behind one retrace wait.
  CurrentPalette.fill(63);
  CurrentPalette[0] = CurrentPalette[1] = CurrentPalette[2] = 0;
  UploadPalette(CurrentPalette, 256, 256);
  DelayMs(15);
  for (uint32_t i = 0; i < TargetPalette.size(); ++i) TargetPalette[i] = LoadBuffer[kPicturePaletteByte + i];
  FadeToTarget();
  DelayMs(6000);
  ReleaseParagraphs(WorkBuffer);
  WorkBuffer = nullptr;
}
