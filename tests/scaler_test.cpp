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

TEST(WindowScaler, WholeStepsRepeatPixelsExactly) {
  SharpScaler scaler;
  scaler.Configure(320, 200, 1920, 1080, true);  // 4 x 5 blocks of 1280 x 1000
  ASSERT_EQ(scaler.Rect().width, 1280);
  ASSERT_EQ(scaler.Rect().height, 1000);
  std::vector<uint32_t> source(64000);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint32_t>(i * 2654435761u);
  std::vector<uint32_t> window(1920 * 1080);
  std::vector<PictureRect> written;
  scaler.Scale(source.data(), AllRows(320, 200), window.data(), 1920, &written);
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 1280; ++x)
      ASSERT_EQ(window[static_cast<size_t>(y + 40) * 1920 + x + 320], source[(y / 5) * 320 + x / 4]) << x << "," << y;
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
