// What the page asks of the program from its own events, between the show's retraces: where the picture goes
// (the 4:3 fit of the native hosts), the kept picture painted at that size by the window's painter (for a 2D
// canvas), the sharp scaler's taps (for a shader that scales the same way), and how large each file of the show
// may be. Each answer lies in memory that stays until the next call of the same function.
#include "web/page_picture.h"

#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "data/catalogue.h"
#include "picture/frame.h"
#include "picture/frame_painter.h"
#include "picture/sharp_scaler.h"
#include "platform/memory.h"

namespace {

FrameRecord kept;
bool have_kept = false;

// The painted picture, RGBA bytes in rows of its width.
FramePainter painter(PixelOrder::RgbaBytes);
std::vector<uint32_t> painted;
int painted_width = 0, painted_height = 0;

SharpScaler scaler;
static_assert(sizeof(SharpScaler::Tap) == 12, "a tap is three 32-bit integers for the page");

int32_t answer[5];

}  // namespace

void KeepPagePicture(const FrameRecord& frame) {
  kept = frame;
  have_kept = true;
}

extern "C" {

// The largest 4:3 rectangle centred in a stage of this many device pixels: x, y, width, height.
EMSCRIPTEN_KEEPALIVE const int32_t* SkywardFit(int stage_width, int stage_height) {
  const PictureRect rect = FitFourThree(stage_width, stage_height);
  answer[0] = rect.x;
  answer[1] = rect.y;
  answer[2] = rect.width;
  answer[3] = rect.height;
  return answer;
}

// The kept picture painted to fill width x height pixels as the window paints it: the pixels' address, then the
// rectangle that this call wrote (x, y, width, height; width 0 when nothing changed since the last call). The
// first call at a size paints the whole picture, and so does one with whole set (for a canvas just cleared).
EMSCRIPTEN_KEEPALIVE const int32_t* SkywardPaint(int width, int height, int whole) {
  if (width != painted_width || height != painted_height) {
    painted_width = width;
    painted_height = height;
    painted.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    painter.ConfigureFilling(width, height);
  }
  if (whole) painter.Invalidate();
  const PictureRect rect = have_kept ? painter.Paint(kept, painted.data(), width) : PictureRect{};
  answer[0] = static_cast<int32_t>(reinterpret_cast<uintptr_t>(painted.data()));
  answer[1] = rect.x;
  answer[2] = rect.y;
  answer[3] = rect.width;
  answer[4] = rect.height;
  return answer;
}

// The sharp scaler's taps for a source of this size filling width x height: the address of the column taps, then
// that of the row taps, each tap three 32-bit integers (first source pixel, second, weight of the second of 256).
EMSCRIPTEN_KEEPALIVE const int32_t* SkywardScaleTaps(int source_width, int source_height, int width, int height) {
  scaler.ConfigureFilling(source_width, source_height, width, height);
  answer[0] = static_cast<int32_t>(reinterpret_cast<uintptr_t>(scaler.Columns().data()));
  answer[1] = static_cast<int32_t>(reinterpret_cast<uintptr_t>(scaler.Rows().data()));
  return answer;
}

// The most bytes of a data file that the show can use (0: not a file of the show): the picture and path files
// hold the catalogue's records, and a module has to fit the emulated machine's free memory.
EMSCRIPTEN_KEEPALIVE uint32_t SkywardFileLimit(const char* name) {
  if (std::strcmp(name, catalogue::kPathFile) == 0) return catalogue::kPathFileRecords * catalogue::kRecordBytes;
  if (std::strcmp(name, catalogue::kPictureFile) == 0)
    return catalogue::kPictureSlots * catalogue::kSlotRecords * catalogue::kRecordBytes;
  if (std::strcmp(name, catalogue::kFirstModuleFile) == 0 || std::strcmp(name, catalogue::kSecondModuleFile) == 0)
    return kMostFreeMemoryKb * 1024;
  return 0;
}

}  // extern "C"
