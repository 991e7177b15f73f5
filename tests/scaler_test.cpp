// The sharp scaler of the window and the recorder: the picture's place and scaling, and what a partial
// scale writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "picture/sharp_scaler.h"

namespace {

// Every row of a source picture of this size, whole.
std::vector<SharpScaler::Run> AllRows(int width, int height) {
  std::vector<SharpScaler::Run> runs;
  for (int row = 0; row < height; ++row) runs.push_back({row, 0, width});
  return runs;
}

struct Layout {
  int source_width, source_height, window_width, window_height;
  bool integer_scale;
};

constexpr Layout kLayouts[] = {
    {320, 200, 960, 720, false},  {320, 200, 1000, 750, false}, {320, 200, 1920, 1080, false},
    {320, 200, 1280, 720, false}, {320, 200, 700, 900, false},  {640, 400, 960, 720, false},
    {640, 400, 2560, 1440, false}, {320, 200, 100, 60, false},  {320, 200, 960, 720, true},
    {320, 200, 1920, 1080, true}, {640, 400, 960, 720, true},   {640, 400, 1920, 1200, true},
    {320, 200, 320, 240, true},   {640, 400, 640, 480, true},  // the picture at its own size, with bars
};

std::string Describe(const Layout& l) {
  return std::to_string(l.source_width) + "x" + std::to_string(l.source_height) + " in " +
         std::to_string(l.window_width) + "x" + std::to_string(l.window_height) + (l.integer_scale ? " integer" : "");
}

TEST(WindowScaler, PictureIsCentredAndFourThreeOrWholeSteps) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(Describe(l));
    SharpScaler scaler;
    scaler.Configure(l.source_width, l.source_height, l.window_width, l.window_height, l.integer_scale);
    const PictureRect& r = scaler.Rect();
    EXPECT_LE(r.x + r.width, l.window_width);
    EXPECT_LE(r.y + r.height, l.window_height);
    EXPECT_LE(std::abs(2 * r.x + r.width - l.window_width), 1);
    EXPECT_LE(std::abs(2 * r.y + r.height - l.window_height), 1);
    const PictureRect area = FitFourThree(l.window_width, l.window_height);
    EXPECT_TRUE(area.width == l.window_width || area.height == l.window_height);
    EXPECT_LE(std::abs(area.width * 3 - area.height * 4), 4);
    if (l.integer_scale) {
      EXPECT_EQ(r.width % l.source_width, 0);
      EXPECT_EQ(r.height % l.source_height, 0);
      EXPECT_LE(r.width, area.width);
      EXPECT_LE(r.height, area.height);
      EXPECT_GT(r.width + l.source_width, area.width);  // the largest whole step that fits
      EXPECT_GT(r.height + l.source_height, area.height);
    } else {
      EXPECT_EQ(r.width, area.width);
      EXPECT_EQ(r.height, area.height);
    }
  }
}

// Every source pixel gets the same number of unblended output pixels, give or take one, and blends only ever
// mix neighbours; with integer scaling there is no blend at all.
TEST(WindowScaler, NoPixelIsWiderThanItsNeighbours) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(Describe(l));
    SharpScaler scaler;
    scaler.Configure(l.source_width, l.source_height, l.window_width, l.window_height, l.integer_scale);
    const bool upscaled = scaler.Rect().width >= l.source_width && scaler.Rect().height >= l.source_height;
    for (const auto* taps : {&scaler.Columns(), &scaler.Rows()}) {
      const int source = taps == &scaler.Columns() ? l.source_width : l.source_height;
      std::vector<int> pure(static_cast<size_t>(source), 0);
      int previous = 0;
      for (const SharpScaler::Tap& tap : *taps) {
        EXPECT_GE(tap.first, previous);
        previous = tap.first;
        EXPECT_LT(tap.weight, 256u);
        if (tap.weight == 0) {
          ++pure[tap.first];
        } else {
          EXPECT_FALSE(l.integer_scale);
          EXPECT_EQ(tap.second, tap.first + 1);
        }
      }
      if (!upscaled) continue;
      const auto [least, most] = std::minmax_element(pure.begin() + 1, pure.end() - 1);  // edges may be clipped
      EXPECT_LE(*most - *least, 1);
      EXPECT_GE(*least, 1);
    }
  }
}

// Scaling only what changed gives the same window as scaling everything, and writes no further than it must:
// the window pixels of the changed ones, widened to whole cache lines (16 pixels) on each side.
TEST(WindowScaler, ChangedPartGivesTheSameWindowAsAFullScale) {
  std::mt19937 random(7);
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(Describe(l));
    SharpScaler scaler;
    scaler.Configure(l.source_width, l.source_height, l.window_width, l.window_height, l.integer_scale);
    const size_t pixels = static_cast<size_t>(l.source_width) * l.source_height;
    std::vector<uint32_t> source(pixels);
    for (uint32_t& p : source) p = static_cast<uint32_t>(random());
    const std::vector<SharpScaler::Run> all = AllRows(l.source_width, l.source_height);
    std::vector<uint32_t> window(static_cast<size_t>(l.window_width) * l.window_height, 0);
    std::vector<PictureRect> written;
    const PictureRect full = scaler.Scale(source.data(), all, window.data(), l.window_width, &written);
    const PictureRect& r = scaler.Rect();
    EXPECT_EQ(full.x, r.x);
    EXPECT_EQ(full.y, r.y);
    EXPECT_EQ(full.width, r.width);
    EXPECT_EQ(full.height, r.height);
    // The bars stay black.
    for (int y = 0; y < l.window_height; ++y) {
      for (int x = 0; x < l.window_width; ++x) {
        if (x < r.x || x >= r.x + r.width || y < r.y || y >= r.y + r.height) {
          ASSERT_EQ(window[static_cast<size_t>(y) * l.window_width + x], 0u) << x << "," << y;
        }
      }
    }

    // A small block of pixels changes.
    std::vector<SharpScaler::Run> changed;
    const int left = l.source_width / 3, top = l.source_height / 2;
    for (int y = top; y < top + 3; ++y) {
      changed.push_back({y, left, left + 5});
      for (int x = left; x < left + 5; ++x) source[static_cast<size_t>(y) * l.source_width + x] = static_cast<uint32_t>(random());
    }
    const PictureRect part = scaler.Scale(source.data(), changed, window.data(), l.window_width, &written);
    std::vector<uint32_t> expected(window.size(), 0);
    scaler.Scale(source.data(), all, expected.data(), l.window_width, &written);
    EXPECT_EQ(window, expected);
    EXPECT_GT(part.width, 0);
    EXPECT_LE(part.width, (5 + 2) * r.width / l.source_width + 2 + 2 * 15);
    EXPECT_LE(part.height, (3 + 2) * r.height / l.source_height + 2);
  }
}

// Whole steps repeat every pixel exactly; at a step of 1 (the picture at its own size: a libretro frame, the
// recorder's text screen) the picture is its source, and a partial scale writes the changed pixels and nothing
// beside them.
TEST(WindowScaler, WholeStepsRepeatPixelsExactly) {
  struct Case {
    int window_width, window_height;
    bool filling;
    int step_x, step_y, x, y;  // the steps and the picture's place
  } cases[] = {{1920, 1080, false, 4, 5, 320, 40}, {320, 240, false, 1, 1, 0, 20}, {320, 200, true, 1, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.window_width) + "x" + std::to_string(c.window_height));
    SharpScaler scaler;
    if (c.filling)
      scaler.ConfigureFilling(320, 200, c.window_width, c.window_height);
    else
      scaler.Configure(320, 200, c.window_width, c.window_height, true);
    ASSERT_EQ(scaler.Rect().width, 320 * c.step_x);
    ASSERT_EQ(scaler.Rect().height, 200 * c.step_y);
    std::vector<uint32_t> source(64000);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint32_t>(i * 2654435761u);
    std::vector<uint32_t> window(static_cast<size_t>(c.window_width) * c.window_height);
    auto at = [&](int x, int y) { return window[static_cast<size_t>(y + c.y) * c.window_width + x + c.x]; };
    std::vector<PictureRect> written;
    scaler.Scale(source.data(), AllRows(320, 200), window.data(), c.window_width, &written);
    for (int y = 0; y < 200 * c.step_y; ++y)
      for (int x = 0; x < 320 * c.step_x; ++x)
        ASSERT_EQ(at(x, y), source[(y / c.step_y) * 320 + x / c.step_x]) << x << "," << y;
    if (c.step_x > 1) continue;
    // Runs of one pixel and of a few, at the edges and inside.
    const std::vector<SharpScaler::Run> changed = {{0, 0, 1}, {0, 100, 103}, {120, 7, 9}, {199, 317, 320}};
    for (const SharpScaler::Run& run : changed)
      for (int x = run.begin; x < run.end; ++x) source[static_cast<size_t>(run.row) * 320 + x] ^= 0xFFFFFFu;
    std::fill(window.begin(), window.end(), 0xDEADBEEFu);
    scaler.Scale(source.data(), changed, window.data(), c.window_width, &written);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const bool in_run = std::any_of(changed.begin(), changed.end(), [&](const SharpScaler::Run& run) {
          return run.row == y && x >= run.begin && x < run.end;
        });
        ASSERT_EQ(at(x, y), in_run ? source[static_cast<size_t>(y) * 320 + x] : 0xDEADBEEFu) << x << "," << y;
      }
  }
}

// A frame smaller than the picture in either direction skips source rows or columns: the rectangles a scale
// reports written (which the recorder converts to 4:2:0) all lie inside the frame and hold pixels, and the
// frame's pixels are those of a full scale. Unread source rows once gave rectangles of negative height.
TEST(WindowScaler, FillingASmallFrameWritesOnlyInsideIt) {
  std::mt19937 random(11);
  for (const auto& [width, height] : {std::pair{64, 40}, {320, 180}, {2, 2}, {6, 4}, {400, 2}, {2, 300}, {638, 398}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    SharpScaler scaler;
    scaler.ConfigureFilling(320, 200, width, height);
    std::vector<uint32_t> source(64000);
    for (uint32_t& p : source) p = static_cast<uint32_t>(random());
    std::vector<uint32_t> frame(static_cast<size_t>(width) * height, 0), expected = frame;
    std::vector<PictureRect> all, written;
    scaler.Scale(source.data(), AllRows(320, 200), frame.data(), width, &all);
    // Then a band of rows in the middle changes, and only it is scaled.
    std::vector<SharpScaler::Run> changed;
    for (int row = 90; row < 110; ++row) {
      changed.push_back({row, 100, 220});
      for (int x = 100; x < 220; ++x) source[static_cast<size_t>(row) * 320 + x] = static_cast<uint32_t>(random());
    }
    const PictureRect part = scaler.Scale(source.data(), changed, frame.data(), width, &written);
    for (const std::vector<PictureRect>* rects : {&all, &written}) {
      for (const PictureRect& r : *rects) {
        EXPECT_GT(r.width, 0);
        EXPECT_GT(r.height, 0);
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.width, width);
        EXPECT_LE(r.y + r.height, height);
      }
    }
    EXPECT_GE(part.height, 0);
    EXPECT_LE(part.y + part.height, height);
    scaler.Scale(source.data(), AllRows(320, 200), expected.data(), width, &all);
    EXPECT_EQ(frame, expected);
  }
}

}  // namespace
