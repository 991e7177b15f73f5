#include "host/sharp_scaler.h"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Output pixels of one axis: the source first repeated `step` times (the whole-step enlargement), then sampled
// linearly at the centres of the output pixels.
std::vector<SharpScaler::Tap> MakeTaps(int source, int output, int step) {
  std::vector<SharpScaler::Tap> taps(static_cast<size_t>(output));
  const int enlarged = source * step;
  for (int o = 0; o < output; ++o) {
    const double position = (o + 0.5) * enlarged / output - 0.5;
    int left = static_cast<int>(std::floor(position));
    double fraction = position - left;
    if (left < 0) {
      left = 0;
      fraction = 0;
    } else if (left >= enlarged - 1) {
      left = enlarged - 1;
      fraction = 0;
    }
    int first = left / step;
    const int second = std::min(left + 1, enlarged - 1) / step;
    auto weight = static_cast<uint32_t>(std::lround(fraction * 256));
    if (first == second) weight = 0;  // both neighbours are copies of one source pixel
    if (weight == 256) {
      first = second;
      weight = 0;
    }
    taps[o] = {first, second, weight};
  }
  return taps;
}

// Blends two 32-bit pixels channel by channel, whatever the channel order: two channels at a time in the
// 0x00FF00FF lanes.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  const uint32_t even = (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
  const uint32_t odd = (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight) & 0xFF00FF00u;
  return even | odd;
}

// out[x] = Blend(a[x], b[x], weight) for n pixels.
void BlendRow(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, uint32_t weight) {
  int x = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i second = _mm_set1_epi16(static_cast<int16_t>(weight));
  const __m128i first = _mm_set1_epi16(static_cast<int16_t>(256 - weight));
  for (; x + 4 <= n; x += 4) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    const __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), first),
                                      _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), second));
    const __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), first),
                                       _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8)));
  }
#endif
  for (; x < n; ++x) out[x] = Blend(a[x], b[x], weight);
}

// The pixels of a source picture, a row at a time: 32-bit colours, or colour indices through a table.
struct RgbSource {
  const uint32_t* pixels;
  int width;
  struct Row {
    const uint32_t* pixels;
    uint32_t operator()(int column) const { return pixels[column]; }
  };
  Row operator[](int row) const { return {pixels + static_cast<size_t>(row) * width}; }
};
struct IndexedSource {
  const uint8_t* indices;
  const std::array<uint32_t, 256>& colours;
  int width;
  struct Row {
    const uint8_t* indices;
    const std::array<uint32_t, 256>& colours;
    uint32_t operator()(int column) const { return colours[indices[column]]; }
  };
  Row operator[](int row) const { return {indices + static_cast<size_t>(row) * width, colours}; }
};

}  // namespace

PictureRect FitFourThree(int window_width, int window_height) {
  PictureRect rect;
  if (window_width * 3 > window_height * 4) {
    rect.height = window_height;
    rect.width = window_height * 4 / 3;
  } else {
    rect.width = window_width;
    rect.height = window_width * 3 / 4;
  }
  rect.width = std::max(rect.width, 1);
  rect.height = std::max(rect.height, 1);
  rect.x = (window_width - rect.width) / 2;
  rect.y = (window_height - rect.height) / 2;
  return rect;
}

void SharpScaler::Configure(int source_width, int source_height, int window_width, int window_height,
                            bool integer_scale) {
  source_width_ = source_width;
  source_height_ = source_height;
  const PictureRect area = FitFourThree(window_width, window_height);
  rect_ = area;
  int step_x, step_y;
  if (integer_scale) {
    // Whole blocks only; in a window smaller than the picture the smooth fit is all there is.
    step_x = std::max(1, area.width / source_width);
    step_y = std::max(1, area.height / source_height);
    if (area.width >= source_width) rect_.width = source_width * step_x;
    if (area.height >= source_height) rect_.height = source_height * step_y;
    rect_.x = (window_width - rect_.width) / 2;
    rect_.y = (window_height - rect_.height) / 2;
  } else {
    // The whole step at or just above the final size: the smooth fit then shrinks a little, so the blend between
    // two pixels is less than one window pixel wide.
    step_x = (area.width + source_width - 1) / source_width;
    step_y = (area.height + source_height - 1) / source_height;
  }
  Lay(step_x, step_y);
}

void SharpScaler::ConfigureFilling(int source_width, int source_height, int width, int height) {
  source_width_ = source_width;
  source_height_ = source_height;
  rect_ = {0, 0, width, height};
  Lay((width + source_width - 1) / source_width, (height + source_height - 1) / source_height);
}

void SharpScaler::Lay(int step_x, int step_y) {
  columns_ = MakeTaps(source_width_, rect_.width, step_x);
  rows_ = MakeTaps(source_height_, rect_.height, step_y);
  reach_.assign(static_cast<size_t>(source_width_), Span{rect_.width, 0});
  first_of_.resize(static_cast<size_t>(rect_.width));
  blended_.clear();
  for (int x = 0; x < rect_.width; ++x) {
    const Tap& tap = columns_[x];
    first_of_[x] = tap.first;
    if (tap.weight) blended_.push_back(x);
    for (const int column : {tap.first, tap.weight ? tap.second : tap.first}) {
      reach_[column].begin = std::min(reach_[column].begin, x);
      reach_[column].end = std::max(reach_[column].end, x + 1);
    }
  }
  blended_.push_back(rect_.width);
  // A window narrower than the picture skips source columns: they reach nothing, at their place in the row.
  for (int column = 0; column < source_width_; ++column)
    if (reach_[column].Empty()) reach_[column].begin = reach_[column].end = column ? reach_[column - 1].end : 0;
  blended_from_.resize(static_cast<size_t>(source_width_));
  for (int column = 0; column < source_width_; ++column)
    blended_from_[column] = static_cast<int>(
        std::lower_bound(blended_.begin(), blended_.end(), reach_[column].begin) - blended_.begin());
  // The taps only move forward, so the output rows that read a source row, and those that show it alone, are
  // ranges.
  row_reach_.assign(static_cast<size_t>(source_height_), Span{rect_.height, 0});
  pure_rows_.assign(static_cast<size_t>(source_height_), Span{rect_.height, 0});
  auto add = [](Span& span, int y) {
    span.begin = std::min(span.begin, y);
    span.end = std::max(span.end, y + 1);
  };
  for (int y = 0; y < rect_.height; ++y) {
    const Tap& tap = rows_[y];
    add(row_reach_[tap.first], y);
    if (tap.weight)
      add(row_reach_[tap.second], y);
    else
      add(pure_rows_[tap.first], y);
  }
}

// Two passes over the runs. The first draws the rows that show one source row alone: the first of them from the
// source through the column taps, the others as copies of it. The second draws the blended rows, each mixing the
// drawn rows of its two source rows, which then hold the whole current picture: the columns that changed were
// just drawn, the others were right already. A source row without an unblended output row of its own (a picture
// shrunk or enlarged by less than two) is blended pixel by pixel from the source.
template <class Source>
PictureRect SharpScaler::ScaleFrom(const Source& source, const std::vector<Run>& changed, uint32_t* dest,
                                   int dest_pitch, std::vector<PictureRect>* written) {
  auto row_of = [&](int y) { return dest + static_cast<size_t>(rect_.y + y) * dest_pitch + rect_.x; };
  auto column_pixel = [&](const typename Source::Row& row, int x) {
    const Tap& tap = columns_[x];
    const uint32_t pixel = row(tap.first);
    return tap.weight ? Blend(pixel, row(tap.second), tap.weight) : pixel;
  };
  // The window picture is seldom in the cache (the X server reads it after each frame): the rows of the run a
  // few runs ahead are asked for early, so that many of them arrive at once.
  constexpr size_t kAhead = 16;
  auto fetch = [&](const Run& run) {
    const int begin = reach_[run.begin].begin, end = reach_[run.end - 1].end;
    if (begin >= end) return;
    const Span rows = row_reach_[run.row];
    for (int y = rows.begin; y < rows.end; ++y) {
      __builtin_prefetch(row_of(y) + begin, 1);
      __builtin_prefetch(row_of(y) + end - 1, 1);
    }
  };
  for (size_t i = 0; i < kAhead && i < changed.size(); ++i) fetch(changed[i]);
  for (size_t i = 0; i < changed.size(); ++i) {
    const Run& run = changed[i];
    if (i + kAhead < changed.size()) fetch(changed[i + kAhead]);
    const Span rows = pure_rows_[run.row];
    const int begin = reach_[run.begin].begin, end = reach_[run.end - 1].end;
    if (rows.Empty() || begin >= end) continue;
    const typename Source::Row row = source[run.row];
    uint32_t* out = row_of(rows.begin);
    for (int x = begin; x < end; ++x) out[x] = row(first_of_[x]);
    for (const int* x = &blended_[blended_from_[run.begin]]; *x < end; ++x) out[*x] = column_pixel(row, *x);
    for (int y = rows.begin + 1; y < rows.end; ++y) std::copy(out + begin, out + end, row_of(y) + begin);
  }
  int left = rect_.width, right = 0, top = rect_.height, bottom = 0;
  for (const Run& run : changed) {
    const Span rows = row_reach_[run.row];
    const int begin = reach_[run.begin].begin, end = reach_[run.end - 1].end;
    if (rows.Empty() || begin >= end) continue;
    for (int y = rows.begin; y < rows.end; ++y) {
      const Tap& tap = rows_[y];
      if (!tap.weight) continue;
      uint32_t* out = row_of(y);
      const int upper = pure_rows_[tap.first].begin, lower = pure_rows_[tap.second].begin;
      if (!pure_rows_[tap.first].Empty() && !pure_rows_[tap.second].Empty()) {
        BlendRow(out + begin, row_of(upper) + begin, row_of(lower) + begin, end - begin, tap.weight);
      } else {
        const typename Source::Row first = source[tap.first], second = source[tap.second];
        for (int x = begin; x < end; ++x)
          out[x] = Blend(column_pixel(first, x), column_pixel(second, x), tap.weight);
      }
    }
    written->push_back({rect_.x + begin, rect_.y + rows.begin, end - begin, rows.end - rows.begin});
    left = std::min(left, begin);
    right = std::max(right, end);
    top = std::min(top, rows.begin);
    bottom = std::max(bottom, rows.end);
  }
  if (bottom == 0) return {};
  return {rect_.x + left, rect_.y + top, right - left, bottom - top};
}

PictureRect SharpScaler::Scale(const uint32_t* source, const std::vector<Run>& changed, uint32_t* dest,
                               int dest_pitch, std::vector<PictureRect>* written) {
  return ScaleFrom(RgbSource{source, source_width_}, changed, dest, dest_pitch, written);
}

PictureRect SharpScaler::Scale(const uint8_t* indices, const std::array<uint32_t, 256>& colours,
                               const std::vector<Run>& changed, uint32_t* dest, int dest_pitch,
                               std::vector<PictureRect>* written) {
  return ScaleFrom(IndexedSource{indices, colours, source_width_}, changed, dest, dest_pitch, written);
}
