// The window's partial redraws without a window: over a whole show, painting each retrace's frame record over the
// picture of the one before gives the same window picture as painting it afresh.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "display/frame_record.h"
#include "host/frame_painter.h"
#include "platform/keyboard.h"
#include "platform/show_step.h"
#include "sequencer/demo.h"
#include "support/test_support.h"

namespace {

struct WindowLayout {
  int width, height;
  bool integer_scale;
};

void PrintTo(const WindowLayout& layout, std::ostream* out) {
  *out << layout.width << " x " << layout.height << (layout.integer_scale ? " in whole steps" : "");
}

std::string LayoutName(const testing::TestParamInfo<WindowLayout>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
         (info.param.integer_scale ? "WholeSteps" : "");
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
// pictures, palette fades and cycling, scrollers, bobs, the flashing end. The layouts: the default window (rows
// blended), an odd size (rows and columns blended), and whole steps with black bars on
// all four sides.
TEST_P(FramePainterShow, IncrementalPaintEqualsAFreshPaintAtEveryRetrace) {
  const WindowLayout layout = GetParam();
  const size_t size = static_cast<size_t>(layout.width) * layout.height;
  std::vector<uint32_t> picture(size, 0x12345678u), fresh(size);
  FramePainter painter;
  painter.Configure(layout.width, layout.height, layout.integer_scale);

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
  run.on_retrace = [&](uint64_t retrace) {
    if (step != ShowStep) {
      step = ShowStep;
      step_start = retrace;
    }
    if (KeyEndsStep(step) && retrace == step_start + kRetracesPerPart) PushKey(27, 1);  // Esc

    painter.Paint(ShownFrame, picture.data(), layout.width);
    // A frame like the one before has the fresh picture of the one before.
    if (!SameFrame(ShownFrame, last)) {
      FramePainter full;
      full.Configure(layout.width, layout.height, layout.integer_scale);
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
}

INSTANTIATE_TEST_SUITE_P(Windows, FramePainterShow,
                         testing::Values(WindowLayout{960, 720, false}, WindowLayout{1001, 577, false},
                                         WindowLayout{1001, 577, true}),
                         LayoutName);
