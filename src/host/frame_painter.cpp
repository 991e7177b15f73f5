/*
 * Compares a frame's colour indices with those kept from the last paint and has the scaler draw
 * only the runs of columns that differ. TakeFrame updates the kept indices, the shown colours and
 * the list of runs, and Paint hands all three to the scaler. New colours or a set full_ make each
 * row one whole run.
 */
#include "host/frame_painter.h"

#include <algorithm>
#include <bit>
#include <cstring>

void FramePainter::Configure(int width, int height, bool integer_scale) {
  width_ = width;
  height_ = height;
  integer_scale_ = integer_scale;
  filling_ = false;
  // A width of 0 matches no real frame, so the next TakeFrame sets up the scaler for the new size.
  source_width_ = 0;
  full_ = true;
}

void FramePainter::ConfigureFilling(int width, int height) {
  Configure(width, height, false);
  // Set after Configure, which clears it.
  filling_ = true;
}

const uint8_t* FramePainter::TakeFrame(const FrameRecord& frame) {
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
  changed_.clear();
  for (int row = 0; row < height; ++row) {
    const uint8_t* fresh = now + static_cast<size_t>(row) * width;
    uint8_t* kept = &kept_[static_cast<size_t>(row) * width];
    const size_t runs = changed_.size();
    if (all) {
      changed_.push_back({row, 0, width});
    } else {
      // Eight columns at a time (a row is 320 or 640 of them), the first column in the word's lowest byte. The
      // changed columns of one word are less than kGap apart, so a word extends the row's last run or starts one.
      static_assert(std::endian::native == std::endian::little);
      // Starting at -9 puts even column 0 more than kGap away, so a row's first change opens a run
      // instead of extending one of the row above.
      int last = -kGap - 1;  // the row's last changed column so far
      for (int x = 0; x < width; x += 8) {
        uint64_t was, is;
        std::memcpy(&was, kept + x, sizeof was);
        std::memcpy(&is, fresh + x, sizeof is);
        const uint64_t difference = was ^ is;
        if (!difference) continue;
        // Bit counts become columns: changes in columns 2 and 5 of the first word give from 2, end
        // 6 and last 5. A next change in column 13 is 8 away and extends the run; one in column 14
        // starts another.
        const int from = x + std::countr_zero(difference) / 8;
        if (from - last <= kGap)
          changed_.back().end = x + 8 - std::countl_zero(difference) / 8;
        else
          changed_.push_back({row, from, x + 8 - std::countl_zero(difference) / 8});
        last = changed_.back().end - 1;
      }
    }
    if (changed_.size() != runs) std::memcpy(kept, fresh, static_cast<size_t>(width));
  }
  return kept_.data();
}

// dest must still hold the last painted picture, since a partial paint leaves the other pixels
// alone; after a loss, Invalidate has to come first.
PictureRect FramePainter::Paint(const FrameRecord& frame, uint32_t* dest, int dest_pitch) {
  const bool full = full_;
  const uint8_t* indices = TakeFrame(frame);
  written_.clear();
  if (changed_.empty()) return {};
  if (full)
    for (int y = 0; y < height_; ++y) std::fill_n(dest + static_cast<size_t>(y) * dest_pitch, width_, 0xFF000000u);
  const PictureRect rect = scaler_.Scale(indices, shown_colours_, changed_, dest, dest_pitch, &written_);
  full_ = false;
  if (!full) return rect;
  written_.assign(1, PictureRect{0, 0, width_, height_});
  return written_.front();
}
