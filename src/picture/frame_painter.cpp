#include "picture/frame_painter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

namespace {

// Sets bit x % 64 of bits[x / 64] where was[x] != is[x], for x < width (a multiple of 16); the bits start cleared.
void ChangedColumns(const uint8_t* was, const uint8_t* is, int width, uint64_t* bits) {
#ifdef __SSE2__
  for (int x = 0; x < width; x += 16) {
    const __m128i same = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(was + x)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(is + x)));
    bits[x / 64] |= uint64_t{~static_cast<uint32_t>(_mm_movemask_epi8(same)) & 0xFFFFu} << (x % 64);
  }
#else
  static_assert(std::endian::native == std::endian::little);  // column x in byte x % 8 of its word
  for (int x = 0; x < width; x += 8) {
    uint64_t a, b;
    std::memcpy(&a, was + x, sizeof a);
    std::memcpy(&b, is + x, sizeof b);
    // Each byte's bits folded into its lowest, then the eight lowest bits gathered into the top byte.
    uint64_t folded = a ^ b;
    folded |= folded >> 4;
    folded |= folded >> 2;
    folded |= folded >> 1;
    folded &= 0x0101010101010101u;
    bits[x / 64] |= ((folded * 0x0102040810204080u) >> 56) << (x % 64);
  }
#endif
}

}  // namespace

// The runs of set bits among the row's `width` columns, those fewer than kGap columns apart joined (a run that
// crosses from one word of bits into the next is joined too).
void FramePainter::NoteRuns(int row, const uint64_t* bits, int width) {
  const size_t first_run = changed_.size();
  if (scaler_.OwnSize()) {
    // A pixel painted at its own size costs a fraction of a nanosecond, the bookkeeping of a run tens of them: the
    // row's one run reaches from its first changed column to its last.
    const int words = (width + 63) / 64;
    int first = 0, last = words - 1;
    while (first < words && !bits[first]) ++first;
    if (first == words) return;
    while (!bits[last]) --last;
    changed_.push_back(
        {row, first * 64 + std::countr_zero(bits[first]), last * 64 + 64 - std::countl_zero(bits[last])});
    return;
  }
  for (int w = 0; w * 64 < width; ++w) {
    for (uint64_t left = bits[w]; left;) {
      const int start = std::countr_zero(left), length = std::countr_one(left >> start);
      left = start + length == 64 ? 0 : left & (~uint64_t{0} << (start + length));
      const int begin = w * 64 + start, end = begin + length;
      if (changed_.size() > first_run && begin - changed_.back().end < kGap)
        changed_.back().end = end;
      else
        changed_.push_back({row, begin, end});
    }
  }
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
  const bool recoloured = colours != shown_colours_;
  if (recoloured)
    for (int entry = 0; entry < 256; ++entry) recoloured_[entry] = colours[entry] != shown_colours_[entry];
  // At the picture's own size, finding the pixels of the new colours costs as much as painting them all.
  const bool whole = full_ || (recoloured && scaler_.OwnSize());
  changed_.clear();
  for (int row = 0; row < height; ++row) {
    const uint8_t* fresh = now + static_cast<size_t>(row) * width;
    uint8_t* kept = &kept_[static_cast<size_t>(row) * width];
    const size_t runs = changed_.size();
    if (whole) {
      changed_.push_back({row, 0, width});
    } else {
      // One bit a column that changed, found without a branch a column: a dot curve changes a few thousand of them
      // all over the picture, where a branch would guess wrong again and again.
      std::array<uint64_t, kTextPixelWidth / 64> bits{};
      ChangedColumns(kept, fresh, width, bits.data());
      // New colours: a pixel changed when its colour did, whether its index did or not (in a fade to black, the
      // black pixels stay as they are).
      if (recoloured)
        for (int x = 0; x < width; x += 8) {
          // Eight columns at a time, by eight independent lookups joined in pairs (one chain of them would wait on
          // each in turn).
          const uint8_t* f = fresh + x;
          const bool any = ((recoloured_[f[0]] | recoloured_[f[1]]) | (recoloured_[f[2]] | recoloured_[f[3]])) |
                           ((recoloured_[f[4]] | recoloured_[f[5]]) | (recoloured_[f[6]] | recoloured_[f[7]]));
          bits[x / 64] |= uint64_t{any ? 0xFFu : 0u} << (x % 64);
        }
      NoteRuns(row, bits.data(), width);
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
