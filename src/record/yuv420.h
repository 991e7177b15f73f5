// The recorder's frames in the encoders' 4:2:0 form.
#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "picture/frame_painter.h"

// 32-bit RGB to BT.709 4:2:0 at the studio range, the area's rows and columns taken out to even bounds: a luma
// sample per pixel, and the chroma of each 2 x 2 block from the sum of its four colours. Coefficients in 1/65536.
// Nearly every block is of one colour (a graphics pixel doubled, the inside of a scaled pixel, a flat area), and
// such a block takes its three samples from the block before it or from a small table of the colours converted
// last. The areas of a frame that hold many pixels together are spread over a few threads, a band of rows each
// with a table of its own: at 1440 x 1080 the conversion alone would hold one processor at more than a quarter
// of real time.
class YuvConverter {
 public:
  YuvConverter();
  ~YuvConverter();

  // Converts these areas of the picture (they may overlap). Areas that hold many pixels together, a full frame or
  // the hundreds of small ones of a dot curve at a large size, are shared out as bands of rows, one a thread.
  void Convert(const uint32_t* argb, int width, const std::vector<PictureRect>& areas, uint8_t* luma, uint8_t* blue,
               uint8_t* red);

 private:
  struct Entry {
    uint32_t colour = 0;
    uint8_t luma = 16, blue = 128, red = 128;  // black
  };
  using Table = std::array<Entry, 4096>;  // colour 0 (transparent) is no pixel's: an empty entry
  struct Job {
    const uint32_t* argb;
    int width;
    const std::vector<PictureRect>* areas;
    int top, bottom;  // even bounds of the rows of all areas
    uint8_t *luma, *blue, *red;
  };
  static constexpr int kMaxBands = 4;
  static constexpr int64_t kBandPixels = 128 * 1024;  // fewer pixels are not worth waking a thread for

  void Work(int band);

  // The band's share of the job's row pairs: the rows of every area among them, its columns taken out to even
  // bounds.
  void ConvertBand(int band, int bands);

  void ConvertRowPair(Table& table, int y, int left, int right);

  static int Red(uint32_t pixel) { return static_cast<int>(pixel >> 16 & 0xFF); }
  static int Green(uint32_t pixel) { return static_cast<int>(pixel >> 8 & 0xFF); }
  static int Blue(uint32_t pixel) { return static_cast<int>(pixel & 0xFF); }
  static uint8_t Luma(int r, int g, int b) {
    return static_cast<uint8_t>((11966 * r + 40254 * g + 4064 * b + (16 << 16) + (1 << 15)) >> 16);
  }
  // From the sums of four pixels.
  static uint8_t BlueDifference(int r, int g, int b) {
    return static_cast<uint8_t>((-6596 * r - 22188 * g + 28784 * b + (128 << 18) + (1 << 17)) >> 18);
  }
  static uint8_t RedDifference(int r, int g, int b) {
    return static_cast<uint8_t>((28784 * r - 26145 * g - 2639 * b + (128 << 18) + (1 << 17)) >> 18);
  }
  static const Entry& Of(Table& table, uint32_t colour);

  std::vector<Table> tables_;  // one per band
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  uint64_t generation_ = 0;  // counts the jobs handed to the workers
  int pending_ = 0;          // workers still converting the job
  bool stop_ = false;
  Job job_{};
  int bands_ = 1;  // the bands of the job, at most one a thread
};
