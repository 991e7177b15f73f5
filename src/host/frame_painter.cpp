#include "host/frame_painter.h"

#include <algorithm>

void FramePainter::Configure(int width, int height, bool integer_scale) {
  width_ = width;
  height_ = height;
  integer_scale_ = integer_scale;
  source_width_ = 0;
  full_ = true;
}

bool FramePainter::TakeFrame(const FrameRecord& frame) {
  const int width = FrameWidth(frame), height = FrameHeight(frame);
  if (width != source_width_) {
    source_width_ = width;
    scaler_.Configure(width, height, width_, height_, integer_scale_);
    source_.assign(static_cast<size_t>(width) * height, 0);
    full_ = true;
  }
  fresh_.resize(source_.size());
  FrameToRgb(frame, colours_.Of(frame.dac), fresh_.data());
  changed_.assign(static_cast<size_t>(height), SharpScaler::Span{});
  bool any = false;
  for (int row = 0; row < height; ++row) {
    const uint32_t* now = &fresh_[static_cast<size_t>(row) * width];
    uint32_t* kept = &source_[static_cast<size_t>(row) * width];
    int begin = 0, end = width;
    if (!full_) {
      while (begin < end && kept[begin] == now[begin]) ++begin;
      while (end > begin && kept[end - 1] == now[end - 1]) --end;
    }
    if (begin == end) continue;
    std::copy(now + begin, now + end, kept + begin);
    changed_[row] = {begin, end};
    any = true;
  }
  return any;
}

PictureRect FramePainter::Paint(const FrameRecord& frame, uint32_t* dest, int dest_pitch) {
  const bool full = full_;
  if (!TakeFrame(frame) && !full) return {};
  if (full)
    for (int y = 0; y < height_; ++y) std::fill_n(dest + static_cast<size_t>(y) * dest_pitch, width_, 0xFF000000u);
  const PictureRect written = scaler_.Scale(source_.data(), changed_, dest, dest_pitch);
  full_ = false;
  if (full) return {0, 0, width_, height_};
  return written;
}
