// The window's partial redraws without a window: over a whole show, painting each retrace's frame record over the
// picture of the one before gives the same window picture as painting it afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "display/frame_record.h"
#include "picture/frame_painter.h"
#include "platform/keyboard.h"
#include "platform/show_step.h"
#include "sequencer/demo.h"
#include "support/test_support.h"

namespace {

enum class Fit { Window, WholeSteps, Filling };

struct WindowLayout {
  int width, height;
  Fit fit;
};

void PrintTo(const WindowLayout& layout, std::ostream* out) {
  *out << layout.width << " x " << layout.height
       << (layout.fit == Fit::WholeSteps ? " in whole steps" : layout.fit == Fit::Filling ? " filled" : "");
}

std::string LayoutName(const testing::TestParamInfo<WindowLayout>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
         (info.param.fit == Fit::WholeSteps ? "WholeSteps" : info.param.fit == Fit::Filling ? "Filling" : "");
}

void Configure(FramePainter* painter, const WindowLayout& layout) {
  if (layout.fit == Fit::Filling)
    painter->ConfigureFilling(layout.width, layout.height);
  else
    painter->Configure(layout.width, layout.height, layout.fit == Fit::WholeSteps);
}

// The first pixel that differs between the pictures and lies in none of the rectangles, or -1. *covered is a
// picture-sized scratch of zeros, and left so.
long UncoveredChange(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, int width,
                     const std::vector<PictureRect>& rects, std::vector<uint8_t>* covered) {
  auto mark = [&](uint8_t value) {
    for (const PictureRect& r : rects)
      for (int y = r.y; y < r.y + r.height; ++y)
        std::fill_n(covered->begin() + static_cast<long>(y) * width + r.x, r.width, value);
  };
  mark(1);
  long uncovered = -1;
  const auto row_bytes = sizeof(uint32_t) * static_cast<size_t>(width);
  for (size_t row = 0; row < before.size() && uncovered < 0; row += static_cast<size_t>(width)) {
    if (std::memcmp(&before[row], &after[row], row_bytes) == 0) continue;
    for (size_t i = row; i < row + static_cast<size_t>(width) && uncovered < 0; ++i)
      if (before[i] != after[i] && !(*covered)[i]) uncovered = static_cast<long>(i);
  }
  mark(0);
  return uncovered;
}

// How long each part that a key ends runs before Esc ends it: long enough for every kind of change that the
// part makes, short enough that the whole show is checked in seconds.
constexpr uint64_t kRetracesPerPart = 140;

bool KeyEndsStep(const std::string& step) {
  return step != "FadeOut" && step != "ShowIntroPicture" && step != "StartScreen" && step != "Test";
}

bool SameFrame(const FrameRecord& a, const FrameRecord& b) {
  if (a.view != b.view || a.dac != b.dac) return false;
  if (a.view != DisplayView::Text) return a.pixels == b.pixels;
  return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0 && a.cursor_on == b.cursor_on &&
         a.cursor_column == b.cursor_column && a.cursor_row == b.cursor_row;
}

class FramePainterShow : public testing::TestWithParam<WindowLayout> {};

}  // namespace

// Every part of the show passes by: the text screen with its blinking cursor and its fade, chained and unchained
// pictures, palette fades and cycling, scrollers, bobs, the flashing end. Each paint's written rectangles hold
// every pixel it changed, and lie in the rectangle it returns. The layouts: the default window (rows blended), an
// odd size (rows and columns blended), whole steps with black bars on all four sides, the recorder's video
// frames (640 x 400: columns and rows pure, the text screen at its own size; 1440 x 1080: both blended) and the
// graphics picture at its own size (320 x 200, as the libretro core paints it).
TEST_P(FramePainterShow, IncrementalPaintEqualsAFreshPaintAtEveryRetrace) {
  const WindowLayout layout = GetParam();
  const size_t size = static_cast<size_t>(layout.width) * layout.height;
  std::vector<uint32_t> picture(size, 0x12345678u), fresh(size);
  std::vector<uint8_t> covered(size);
  FramePainter painter;
  Configure(&painter, layout);

  std::vector<ScriptedKey> keys;
  std::string error;
  ASSERT_TRUE(ParseKeyScript("y 6", &keys, &error)) << error;
  TestRun run("unlimited", 0, keys, TimeOfDay{20, 15, 7, 42});
  FrameRecord last;
  last.view = DisplayView::Chained;
  last.dac[0] = 0xFF;  // no DAC holds this: the first frame is painted
  std::string step;
  std::string wrong_step;
  uint64_t step_start = 0, first_wrong = 0;
  uint64_t views[3] = {};  // retraces checked per view: text, chained, unchained
  size_t wrong_pixel = 0;
  uint64_t first_uncovered = 0, first_outside = 0;
  long uncovered_pixel = 0;
  run.on_retrace = [&](uint64_t retrace) {
    if (step != ShowStep) {
      step = ShowStep;
      step_start = retrace;
    }
    if (KeyEndsStep(step) && retrace == step_start + kRetracesPerPart) PushKey(27, 1);  // Esc

    const PictureRect painted = painter.Paint(ShownFrame, picture.data(), layout.width);
    // Until a retrace is wrong, the picture before this paint was the fresh one of the last frame.
    if (!first_wrong && !first_uncovered) {
      uncovered_pixel = UncoveredChange(fresh, picture, layout.width, painter.Written(), &covered);
      if (uncovered_pixel >= 0) first_uncovered = retrace;
    }
    for (const PictureRect& r : painter.Written())
      if (!first_outside && (r.width <= 0 || r.height <= 0 || r.x < painted.x || r.y < painted.y ||
                             r.x + r.width > painted.x + painted.width || r.y + r.height > painted.y + painted.height))
        first_outside = retrace;
    // A frame like the one before has the fresh picture of the one before.
    if (!SameFrame(ShownFrame, last)) {
      FramePainter full;
      Configure(&full, layout);
      full.Paint(ShownFrame, fresh.data(), layout.width);
      last = ShownFrame;
    }
    ++views[static_cast<int>(ShownFrame.view)];
    if (first_wrong || std::memcmp(picture.data(), fresh.data(), size * sizeof(uint32_t)) == 0) return;
    first_wrong = retrace;
    wrong_step = step;
    while (picture[wrong_pixel] == fresh[wrong_pixel]) ++wrong_pixel;
  };
  ASSERT_EQ(run.Run(RunDemo), -1);
  EXPECT_GT(views[0], 100u) << "text retraces";
  EXPECT_GT(views[1], 1000u) << "chained retraces";
  EXPECT_GT(views[2], 100u) << "unchained retraces";
  EXPECT_EQ(first_wrong, 0u) << "the incremental picture differs from a fresh one first at retrace " << first_wrong
                             << " (" << wrong_step << "), window pixel ("
                             << wrong_pixel % static_cast<size_t>(layout.width) << ", "
                             << wrong_pixel / static_cast<size_t>(layout.width) << ")";
  EXPECT_EQ(first_uncovered, 0u) << "a changed pixel outside the written rectangles first at retrace "
                                 << first_uncovered << ", window pixel (" << uncovered_pixel % layout.width << ", "
                                 << uncovered_pixel / layout.width << ")";
  EXPECT_EQ(first_outside, 0u) << "a written rectangle empty or outside the painted one first at retrace "
                               << first_outside;
}

INSTANTIATE_TEST_SUITE_P(Windows, FramePainterShow,
                         testing::Values(WindowLayout{960, 720, Fit::Window}, WindowLayout{1001, 577, Fit::Window},
                                         WindowLayout{1001, 577, Fit::WholeSteps},
                                         WindowLayout{640, 400, Fit::Filling}, WindowLayout{320, 200, Fit::Filling},
                                         WindowLayout{1440, 1080, Fit::Filling}),
                         LayoutName);

// The DAC's 6-bit components at 8 bits, as the monitor shows them: round(v * 255 / 63), worked out by hand.
TEST(ColourTable, ShowsEachSixBitLevelAtItsEightBitValue) {
  constexpr uint8_t kLevels[64] = {
      0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  45,  49,  53,  57,  61,  65,  69,  73,  77,  81, 85,
      89,  93,  97,  101, 105, 109, 113, 117, 121, 125, 130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174,
      178, 182, 186, 190, 194, 198, 202, 206, 210, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255};
  std::array<uint8_t, 768> dac{};
  for (int v = 0; v < 64; ++v) {  // entry v: red v, green 63 - v, blue v
    dac[3 * v] = static_cast<uint8_t>(v);
    dac[3 * v + 1] = static_cast<uint8_t>(63 - v);
    dac[3 * v + 2] = static_cast<uint8_t>(v);
  }
  ColourTable table;
  const std::array<uint32_t, 256>& argb = table.Of(dac);
  for (int v = 0; v < 64; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(argb[v], 0xFF000000u | uint32_t{kLevels[v]} << 16 | uint32_t{kLevels[63 - v]} << 8 | kLevels[v]);
  }
}
