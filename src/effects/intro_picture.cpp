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
constexpr catalogue::Chunk kTop = catalogue::kIntroTopChunk;        // header, palette, pixels 0 to 31,199
constexpr catalogue::Chunk kBottom = catalogue::kIntroBottomChunk;  // pixels 31,200 on
constexpr uint32_t kBottomFirstPixel = kTop.records * kRecordBytes - kPicturePixelByte;  // column 160 of row 97
static_assert(kBottom.first_record == kTop.first_record + kTop.records);

void* WorkBuffer = nullptr;

}  // namespace

void ResetIntroPicture() { WorkBuffer = nullptr; }

void ShowIntroPicture() {
  SetGraphicsMode();
  WorkBuffer = ReserveParagraphs(kWorkParagraphs);
  if (!WorkBuffer) AbortOutOfMemory();
  CurrentPalette.fill(0);
  UploadPalette(CurrentPalette, 256, 126);  // black: the drawing below does not show

  // The DOS program copied with a loop of single byte stores into the window, not a block move, so each pixel is
  // one charged byte write here too.
  const int file = OpenRecordFile(catalogue::kPictureFile);
  ReadRecords(file, catalogue::kPictureFile, kBottom.first_record, kBottom.records, LoadBuffer);
  for (uint32_t d = kBottomFirstPixel; d < kScreenBytes; ++d)
    WriteScreen(static_cast<uint16_t>(d), LoadBuffer[d - kBottomFirstPixel]);
  ReadRecords(file, catalogue::kPictureFile, kTop.first_record, kTop.records, LoadBuffer);
  for (uint32_t d = 0; d < kBottomFirstPixel; ++d)
    WriteScreen(static_cast<uint16_t>(d), LoadBuffer[d + kPicturePixelByte]);
  CloseRecordFile(file, catalogue::kPictureFile);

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
