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
  for (auto& layer : changed_) layer.assign(static_cast<size_t>(height), SharpScaler::Span{});
  *any = false;
  for (int row = 0; row < height; ++row) {
    const uint8_t* fresh = now + static_cast<size_t>(row) * width;
    uint8_t* kept = &kept_[static_cast<size_t>(row) * width];
    if (all) {
      changed_[0][row] = {0, width};
    } else {
      if (std::memcmp(kept, fresh, static_cast<size_t>(width)) == 0) continue;
      // The runs of changed columns, those less than kGap apart joined; the last layer takes the rest.
      size_t layer = 0;
      for (int x = 0; x < width;) {
        if (kept[x] == fresh[x]) {
          ++x;
          continue;
        }
        int end = x + 1, last = x;
        for (; end < width && end - last <= kGap; ++end)
          if (kept[end] != fresh[end]) last = end;
        SharpScaler::Span& span = changed_[layer][row];
        span = SharpScaler::Union(span, {x, last + 1});
        if (layer + 1 < changed_.size()) ++layer;
        x = last + 1;
      }
    }
    std::memcpy(kept, fresh, static_cast<size_t>(width));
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
  // Each layer of changed runs is scaled on its own. Where the runs of two neighbouring source rows overlap in
  // different layers, a blended window row is drawn again by the later one, from rows that are then complete.
  int left = width_, top = height_, right = 0, bottom = 0;
  for (const auto& layer : changed_) {
    const PictureRect part = scaler_.Scale(indices, shown_colours_, layer, dest, dest_pitch);
    if (part.width == 0) continue;
    left = std::min(left, part.x);
    top = std::min(top, part.y);
    right = std::max(right, part.x + part.width);
    bottom = std::max(bottom, part.y + part.height);
  }
  full_ = false;
  if (full) return {0, 0, width_, height_};
  if (right == 0) return {};
  return {left, top, right - left, bottom - top};
}
