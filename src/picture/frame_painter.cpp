#include "picture/frame_painter.h"

#include <algorithm>
#include <bit>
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
    // The text is drawn again only when a cell or the cursor changed: a fade of the text screen changes the
    // colours alone.
    if (text_.size() != kept_.size() || !SameText(text_shown_, frame)) {
      text_.resize(kept_.size());
      TextToIndices(frame, text_.data());
      std::memcpy(text_shown_.cells, frame.cells, sizeof frame.cells);
      text_shown_.cursor_on = frame.cursor_on;
      text_shown_.cursor_column = frame.cursor_column;
      text_shown_.cursor_row = frame.cursor_row;
    }
    now = text_.data();
  }
  const std::array<uint32_t, 256>& colours = colours_.Of(frame.dac);
  // New colours: a pixel changed when its colour did, whether its index did or not (in a fade to black, the black
  // pixels stay as they are).
  const bool recoloured = colours != shown_colours_;
  if (recoloured)
    for (int entry = 0; entry < 256; ++entry) recoloured_[entry] = colours[entry] != shown_colours_[entry];
  changed_.clear();
  for (int row = 0; row < height; ++row) {
    const uint8_t* fresh = now + static_cast<size_t>(row) * width;
    uint8_t* kept = &kept_[static_cast<size_t>(row) * width];
    const size_t runs = changed_.size();
    int last = -kGap - 1;  // the row's last changed column so far
    // Columns [from, end) changed: they extend the row's last run or start one.
    auto note = [&](int from, int end) {
      if (from - last <= kGap)
        changed_.back().end = end;
      else
        changed_.push_back({row, from, end});
      last = end - 1;
    };
    if (full_) {
      note(0, width);
    } else if (recoloured) {
      // Eight columns at a time: drawn again when an index changed or the colour of one of them did.
      for (int x = 0; x < width; x += 8) {
        const uint8_t* f = fresh + x;
        // Eight independent lookups, joined in pairs (one chain of them would wait on each in turn).
        const bool differs = std::memcmp(kept + x, f, 8) != 0 ||
                             ((recoloured_[f[0]] | recoloured_[f[1]]) | (recoloured_[f[2]] | recoloured_[f[3]])) |
                                 ((recoloured_[f[4]] | recoloured_[f[5]]) | (recoloured_[f[6]] | recoloured_[f[7]]));
        if (differs) note(x, x + 8);
      }
    } else {
      // Eight columns at a time (a row is 320 or 640 of them), the first column in the word's lowest byte. The
      // changed columns of one word are less than kGap apart: one run.
      static_assert(std::endian::native == std::endian::little);
      for (int x = 0; x < width; x += 8) {
        uint64_t was, is;
        std::memcpy(&was, kept + x, sizeof was);
        std::memcpy(&is, fresh + x, sizeof is);
        const uint64_t difference = was ^ is;
        if (difference)
          note(x + std::countr_zero(difference) / 8, x + 8 - std::countl_zero(difference) / 8);
      }
    }
    // The kept indices show the painted colours: those of a pixel whose colour stayed may have changed too.
    if (recoloured || changed_.size() != runs) std::memcpy(kept, fresh, static_cast<size_t>(width));
  }
  shown_colours_ = colours;
  return kept_.data();
}

PictureRect FramePainter::Paint(const FrameRecord& frame, uint32_t* dest, int dest_pitch) {
  const bool full = full_;
  const uint8_t* indices = TakeFrame(frame);
  written_.clear();
  if (changed_.empty()) return {};
  const PictureRect& area = scaler_.Rect();
  // The black bars; a picture that fills the whole frame leaves none.
  if (full && (area.width < width_ || area.height < height_))
    for (int y = 0; y < height_; ++y) std::fill_n(dest + static_cast<size_t>(y) * dest_pitch, width_, 0xFF000000u);
  const PictureRect rect = scaler_.Scale(indices, shown_colours_, changed_, dest, dest_pitch, &written_);
  full_ = false;
  if (!full) return rect;
  written_.assign(1, PictureRect{0, 0, width_, height_});
  return written_.front();
}
