#include "host/frame_painter.h"

#include <algorithm>
#include <cstring>

void FramePainter::Configure(int width, int height, bool integer_scale) {
  width_ = width;
  height_ = height;
  integer_scale_ = integer_scale;
  filling_ = false;
  source_width_ = 0;
  full_ = true;
}

void FramePainter::ConfigureFilling(int width, int height) {
  Configure(width, height, false);
  filling_ = true;
}

const uint8_t* FramePainter::TakeFrame(const FrameRecord& frame, bool* any) {
  const int width = FrameWidth(frame), height = FrameHeight(frame);
  if (width != source_width_) {
    source_width_ = width;
    if (filling_)
      scaler_.ConfigureFilling(width, height, width_, height_);
    else
      scaler_.Configure(width, height, width_, height_, integer_scale_);
    kept_.assign(static_cast<size_t>(width) * height, 0);
    full_ = true;
  }
  const uint8_t* now = frame.pixels.data();
  if (frame.view == DisplayView::Text) {
    text_.resize(kept_.size());
    TextToIndices(frame, text_.data());
    now = text_.data();
  }
  const std::array<uint32_t, 256>& colours = colours_.Of(frame.dac);
  // New colours show every pixel anew.
  const bool all = full_ || colours != shown_colours_;
  shown_colours_ = colours;
  changed_.assign(static_cast<size_t>(height), SharpScaler::Span{});
  *any = false;
  for (int row = 0; row < height; ++row) {
    const uint8_t* fresh = now + static_cast<size_t>(row) * width;
    uint8_t* kept = &kept_[static_cast<size_t>(row) * width];
    int begin = 0, end = width;
    if (!all) {
      if (std::memcmp(kept, fresh, static_cast<size_t>(width)) == 0) continue;
      while (kept[begin] == fresh[begin]) ++begin;
      while (kept[end - 1] == fresh[end - 1]) --end;
    }
    std::memcpy(kept + begin, fresh + begin, static_cast<size_t>(end - begin));
    changed_[row] = {begin, end};
    *any = true;
  }
  return kept_.data();
}

PictureRect FramePainter::Paint(const FrameRecord& frame, uint32_t* dest, int dest_pitch) {
  const bool full = full_;
  bool any = false;
  const uint8_t* indices = TakeFrame(frame, &any);
  if (!any && !full) return {};
  if (full)
    for (int y = 0; y < height_; ++y) std::fill_n(dest + static_cast<size_t>(y) * dest_pitch, width_, 0xFF000000u);
  const PictureRect written = scaler_.Scale(indices, shown_colours_, changed_, dest, dest_pitch);
  full_ = false;
  if (full) return {0, 0, width_, height_};
  return written;
}
