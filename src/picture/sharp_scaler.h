// How a host shows the picture: the 320 x 200 graphics picture and the 640 x 400 text screen both fill the
// same 4:3 area, as on a VGA monitor, centred in the window with black bars on the long sides.
//
// Sharp pixels: the picture is first enlarged by whole steps (every pixel repeated) to the first size at or above
// the 4:3 area, then fitted to it smoothly (linear). Every pixel then gets the same width, give or take one
// blended pixel at its edges, where plain nearest-neighbour stretching would make some pixels a third wider than
// their neighbours, and plain linear stretching would blur them all. With integer scaling the smooth step is left
// out: each pixel is a whole block, and the picture is as large as the 4:3 area allows in whole steps.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The largest 4:3 rectangle centred in a window of this size.
PictureRect FitFourThree(int window_width, int window_height);

class SharpScaler {
 public:
  // One output pixel (column or row) from two neighbouring source pixels: first * (256 - weight) + second * weight.
  struct Tap {
    int first, second;
    uint32_t weight;  // 0..255
  };
  // Source columns [begin, end) of one source row.
  struct Run {
    int row = 0, begin = 0, end = 0;
  };

  // Prepares the scaling of a source picture of this size into a window of this size.
  void Configure(int source_width, int source_height, int window_width, int window_height, bool integer_scale);
  // Prepares the scaling of a source picture into the whole of a frame of this size (a video frame, whose shape
  // on screen its container gives): the same sharp rule, no bars.
  void ConfigureFilling(int source_width, int source_height, int width, int height);
  const PictureRect& Rect() const { return rect_; }
  // Every output pixel is its source pixel: the picture at its own size.
  bool OwnSize() const { return own_size_; }
  const std::vector<Tap>& Columns() const { return columns_; }
  const std::vector<Tap>& Rows() const { return rows_; }

  // Scales the changed runs of source pixels into dest, a 32-bit picture of the window's size with a pitch in
  // pixels; the channels may be in any order. The window's 16-pixel lines (its cache lines) that hold pixels of
  // the changed runs are drawn whole from the source, which must hold the whole current picture; the other window
  // pixels are left alone. Appends to *written rectangles that together cover what was drawn (one per stretch of
  // drawn lines of a source row), and returns the rectangle around them all (empty: none). A picture at its own
  // size (a libretro frame, the recorder's text screen) is read back at once by its consumer: there the changed
  // runs alone are written, with plain stores, one rectangle each.
  PictureRect Scale(const uint32_t* source, const std::vector<Run>& changed, uint32_t* dest, int dest_pitch,
                    std::vector<PictureRect>* written);
  // The same from colour indices shown through a colour table.
  PictureRect Scale(const uint8_t* indices, const std::array<uint32_t, 256>& colours, const std::vector<Run>& changed,
                    uint32_t* dest, int dest_pitch, std::vector<PictureRect>* written);

 private:
  // Output columns or rows [begin, end).
  struct Span {
    int begin = 0, end = 0;
    bool Empty() const { return begin >= end; }
  };
  void Lay(int step_x, int step_y);
  template <class Source>
  PictureRect ScaleFrom(const Source& source, const std::vector<Run>& changed, uint32_t* dest, int dest_pitch,
                        std::vector<PictureRect>* written);

  int source_width_ = 0, source_height_ = 0;
  PictureRect rect_;
  bool own_size_ = false;
  std::vector<Tap> columns_, rows_;
  std::vector<Span> reach_;         // per source column, the output columns that read it
  std::vector<int> first_of_;       // per output column, its first tap's source column
  std::vector<int> blended_;        // the output columns whose tap blends two source columns, then the width
  std::vector<int> blended_at_;     // per output column, the first entry of blended_ at it or after it
  std::vector<Span> row_reach_;     // per source row, the output rows that read it
  std::vector<Span> pure_rows_;     // per source row, the output rows that show it alone
  std::vector<Span> joins_;         // per source row, the output rows that blend it with the row above
  // Scratch of one Scale: per source row the window lines its runs reach, those one row needs scaled across and
  // those of its blended rows, and source rows scaled across.
  std::vector<uint64_t> lines_of_, needed_, joined_;
  std::vector<uint32_t> above_, here_, mixed_;
};
