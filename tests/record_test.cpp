// The recorder's parts that need no ffmpeg: the lent copies of the frame, which the painter and the converter
// write in place and which must each hold the frame lent last when it is written again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "record/lent_frames.h"

namespace {

// A frame of random areas a step (a dot curve's many small ones, bands, the whole frame), written into the copy
// that Next gives as the painter (bgr0: exactly the areas, not known before) or the converter (4:2:0: the areas,
// given to Next, out to even bounds in the luma and both chroma planes) would, each byte the step's own value; the
// same bytes into a reference frame kept whole. After each step the frame lent must be the reference, and a copy
// given for areas not known must hold the frame lent before it.
void CheckLentFrames(int width, int height, bool yuv420, size_t pipe_bytes) {
  SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + (yuv420 ? " 4:2:0" : " bgr0") + ", pipe " +
               std::to_string(pipe_bytes));
  LentFrames lent(width, height, yuv420);
  std::string error;
  ASSERT_TRUE(lent.Allocate(pipe_bytes, &error)) << error;
  const size_t bytes = lent.frame_bytes();
  ASSERT_EQ(bytes, static_cast<size_t>(width) * height * (yuv420 ? 3 : 8) / 2);
  std::vector<uint8_t> reference(bytes, 0);
  std::mt19937 random(12345);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const size_t luma = static_cast<size_t>(width) * height;
  for (int step = 1; step <= 60; ++step) {
    std::vector<PictureRect> areas;
    const int kind = step == 1 ? 0 : below(6);
    if (kind == 0) {
      areas.push_back({0, 0, width, height});
    } else if (kind == 1) {  // a band of whole rows
      const int y = below(height);
      areas.push_back({0, y, width, 1 + below(height - y)});
    } else {  // small areas anywhere, some at the right and bottom edges
      for (int i = below(40); i >= 0; --i) {
        const int x = below(width), y = below(height);
        areas.push_back({x, y, 1 + below(std::min(width - x, 40)), 1 + below(std::min(height - y, 5))});
      }
    }
    // The converter's areas are known before it writes; the painter's are not. Before the first frame (written
    // whole) nothing was lent.
    uint8_t* copy = lent.Next(yuv420 ? areas : std::vector<PictureRect>{});
    if (!yuv420 && step > 1) {
      ASSERT_EQ(std::memcmp(copy, reference.data(), bytes), 0) << "step " << step << ": the copy given";
    }
    const uint8_t value = static_cast<uint8_t>(step);
    for (uint8_t* frame : {copy, reference.data()}) {
      for (const PictureRect& area : areas) {
        if (!yuv420) {
          for (int y = area.y; y < area.y + area.height; ++y)
            std::memset(frame + (static_cast<size_t>(y) * width + area.x) * 4, value, 4 * area.width);
          continue;
        }
        const int left = area.x & ~1, right = (area.x + area.width + 1) & ~1;
        for (int y = area.y & ~1; y < ((area.y + area.height + 1) & ~1); ++y) {
          std::memset(frame + static_cast<size_t>(y) * width + left, value, right - left);
          for (const size_t plane : {luma, luma + luma / 4})
            std::memset(frame + plane + static_cast<size_t>(y / 2) * (width / 2) + left / 2, value,
                        (right - left) / 2);
        }
      }
    }
    lent.Written(areas);
    ASSERT_EQ(std::memcmp(lent.Last(), reference.data(), bytes), 0) << "step " << step << ": the frame lent";
  }
}

TEST(LentFrames, EachCopyGivenHoldsTheFrameLentLast) {
  // Each size with a pipe that one frame fills (two copies, written in place) and with a larger one (a frame of
  // its own, copied); widths within one word of blocks and beyond it (more than 64 blocks of 32 pixels), odd
  // sizes for bgr0.
  const struct {
    int width, height;
    bool yuv420;
  } sizes[] = {{640, 400, true}, {640, 400, false}, {2, 2, true},   {1, 1, false},
               {2210, 6, true},  {2081, 7, false},  {330, 202, true}, {333, 201, false}};
  for (const auto& size : sizes)
    for (const size_t pipe_bytes : {size_t{4096}, size_t{1} << 20})
      CheckLentFrames(size.width, size.height, size.yuv420, pipe_bytes);
}

}  // namespace
