#include "picture/sharp_scaler.h"

#include <algorithm>
#include <bit>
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
    // out[x] = (*this)(x) for the columns [begin, end).
    void Put(uint32_t* out, int begin, int end) const { std::copy(pixels + begin, pixels + end, out + begin); }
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
    void Put(uint32_t* out, int begin, int end) const {
      int x = begin;
      // Four colours read before any is written: the stores may not overtake reads that could see them.
      for (; x + 4 <= end; x += 4) {
        const uint32_t p = colours[indices[x]], q = colours[indices[x + 1]], r = colours[indices[x + 2]],
                       t = colours[indices[x + 3]];
        out[x] = p, out[x + 1] = q, out[x + 2] = r, out[x + 3] = t;
      }
      for (; x < end; ++x) out[x] = colours[indices[x]];
    }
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
  auto straight = [](const std::vector<Tap>& taps, int source) {
    if (static_cast<int>(taps.size()) != source) return false;
    for (int i = 0; i < source; ++i)
      if (taps[i].first != i || taps[i].weight) return false;
    return true;
  };
  own_size_ = straight(columns_, source_width_) && straight(rows_, source_height_);
  // A window narrower than the picture skips source columns: they reach nothing, at their place in the row.
  for (int column = 0; column < source_width_; ++column)
    if (reach_[column].Empty()) reach_[column].begin = reach_[column].end = column ? reach_[column - 1].end : 0;
  blended_at_.resize(static_cast<size_t>(rect_.width) + 1);
  for (int x = 0, next = 0; x <= rect_.width; ++x) {
    while (blended_[next] < x) ++next;
    blended_at_[x] = next;
  }
  // The taps only move forward, so the output rows that read a source row, those that show it alone and those
  // that blend it with the row above (a tap's second source row is the one after its first) are ranges.
  row_reach_.assign(static_cast<size_t>(source_height_), Span{rect_.height, 0});
  pure_rows_.assign(static_cast<size_t>(source_height_), Span{rect_.height, 0});
  joins_.assign(static_cast<size_t>(source_height_), Span{rect_.height, 0});
  auto add = [](Span& span, int y) {
    span.begin = std::min(span.begin, y);
    span.end = std::max(span.end, y + 1);
  };
  for (int y = 0; y < rect_.height; ++y) {
    const Tap& tap = rows_[y];
    add(row_reach_[tap.first], y);
    if (tap.weight) {
      add(row_reach_[tap.second], y);
      add(joins_[tap.second], y);
    } else {
      add(pure_rows_[tap.first], y);
    }
  }
}

namespace {

// A window pixel is 4 bytes; the X server reads the picture from memory, so whole cache lines are written past
// the cache (a partly written line would first be read in, and that wait is most of the cost of a small change).
constexpr int kLinePixels = 16;

// Writes n pixels from `from` (in the cache) to out: the whole lines among them with streaming stores.
void Put(uint32_t* out, const uint32_t* from, int n) {
#ifdef __SSE2__
  const auto address = reinterpret_cast<uintptr_t>(out);
  int head = static_cast<int>(((kLinePixels * 4 - (address & (kLinePixels * 4 - 1))) & (kLinePixels * 4 - 1)) / 4);
  if (head >= n) head = n;  // no whole line
  const int lines = (n - head) / kLinePixels * kLinePixels;
  std::copy(from, from + head, out);
  for (int x = head; x < head + lines; x += 4)
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + x), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x)));
  std::copy(from + head + lines, from + n, out + head + lines);
#else
  std::copy(from, from + n, out);
#endif
}

}  // namespace

// Row by row of the source, in window lines of 16 pixels: each source row notes the lines of its output rows
// that its changed runs reach (one bit each). A source row's output rows show it alone or blend it with the row
// above (the taps only move forward, so every blended row lies between two neighbouring source rows). The row is
// first scaled across, in the lines that it and its blended neighbours need, into a row buffer; the rows that
// show it alone are copied from the buffer, the blended rows mixed from it and the buffer of the row above. The
// lines are drawn whole from the kept indices, which give the pixels beside a change as they are.
template <class Source>
PictureRect SharpScaler::ScaleFrom(const Source& source, const std::vector<Run>& changed, uint32_t* dest,
                                   int dest_pitch, std::vector<PictureRect>* written) {
  auto row_of = [&](int y) { return dest + static_cast<size_t>(rect_.y + y) * dest_pitch + rect_.x; };
  if (own_size_) {
    int left = rect_.width, right = 0, top = rect_.height, bottom = 0;
    for (const Run& run : changed) {
      const typename Source::Row pixels = source[run.row];
      uint32_t* out = row_of(run.row);
      const int begin = run.begin, end = run.end;
      pixels.Put(out, begin, end);
      written->push_back({rect_.x + begin, rect_.y + run.row, end - begin, 1});
      left = std::min(left, begin);
      right = std::max(right, end);
      top = std::min(top, run.row);
      bottom = std::max(bottom, run.row + 1);
    }
    if (bottom == 0) return {};
    return {rect_.x + left, rect_.y + top, right - left, bottom - top};
  }
  // Where every output row's lines begin at the same column (the usual case), the lines are the window's cache
  // lines and are streamed whole; otherwise they are counted from the picture's left edge.
  const int shift = dest_pitch % kLinePixels == 0
                        ? static_cast<int>((reinterpret_cast<uintptr_t>(row_of(0)) / 4) % kLinePixels)
                        : 0;
  const int lines = (rect_.width + shift + kLinePixels - 1) / kLinePixels;
  const size_t words = static_cast<size_t>(lines + 63) / 64;
  lines_of_.assign(words * (static_cast<size_t>(source_height_) + 2), 0);  // a row of none above and below
  auto lines_at = [&](int row) { return &lines_of_[(static_cast<size_t>(row) + 1) * words]; };
  for (const Run& run : changed) {
    const int begin = reach_[run.begin].begin, end = reach_[run.end - 1].end;
    // A frame shorter than the picture skips source rows, as a narrower one skips columns: they reach nothing.
    if (begin >= end || row_reach_[run.row].Empty()) continue;
    uint64_t* bits = lines_at(run.row);
    for (int line = (begin + shift) / kLinePixels; line <= (end - 1 + shift) / kLinePixels; ++line)
      bits[line / 64] |= uint64_t{1} << (line % 64);
  }
  // Calls draw(begin, end) for the output columns of each stretch of neighbouring lines in bits.
  auto each_stretch = [&](const uint64_t* bits, auto draw) {
    for (size_t w = 0; w < words; ++w) {
      for (uint64_t left = bits[w]; left;) {
        const int first = std::countr_zero(left), count = std::countr_one(left >> first);
        left &= count == 64 ? 0 : ~(((uint64_t{1} << count) - 1) << first);
        const int line = static_cast<int>(w) * 64 + first;
        draw(std::max(0, line * kLinePixels - shift), std::min(rect_.width, (line + count) * kLinePixels - shift));
      }
    }
  };
  const size_t width = static_cast<size_t>(rect_.width);
  if (above_.size() != width) above_.assign(width, 0), here_.assign(width, 0), mixed_.assign(width, 0);
  needed_.resize(words);
  joined_.resize(words);
  int left = rect_.width, right = 0, top = rect_.height, bottom = 0;
  for (int row = 0; row < source_height_; ++row) {
    const uint64_t* own = lines_at(row);
    const uint64_t* upper = lines_at(row - 1);
    const uint64_t* lower = lines_at(row + 1);
    const Span joins_above = joins_[row];  // the blended rows between row - 1 and row
    const bool joins_below = row + 1 < source_height_ && !joins_[row + 1].Empty();
    bool any = false;
    for (size_t w = 0; w < words; ++w) {
      joined_[w] = joins_above.Empty() ? 0 : upper[w] | own[w];
      needed_[w] = own[w] | joined_[w] | (joins_below ? lower[w] : 0);
      any |= needed_[w] != 0;
    }
    if (!any) continue;
    std::swap(above_, here_);
    const typename Source::Row pixels = source[row];
    each_stretch(needed_.data(), [&](int begin, int end) {
      for (int x = begin; x < end; ++x) here_[x] = pixels(first_of_[x]);
      for (const int* x = &blended_[blended_at_[begin]]; *x < end; ++x) {
        const Tap& tap = columns_[*x];
        here_[*x] = Blend(pixels(tap.first), pixels(tap.second), tap.weight);
      }
    });
    const Span alone = pure_rows_[row];
    each_stretch(own, [&](int begin, int end) {
      for (int y = alone.begin; y < alone.end; ++y) Put(row_of(y) + begin, &here_[begin], end - begin);
      const Span rows = row_reach_[row];
      written->push_back({rect_.x + begin, rect_.y + rows.begin, end - begin, rows.end - rows.begin});
      left = std::min(left, begin);
      right = std::max(right, end);
      top = std::min(top, rows.begin);
      bottom = std::max(bottom, rows.end);
    });
    each_stretch(joined_.data(), [&](int begin, int end) {
      for (int y = joins_above.begin; y < joins_above.end; ++y) {
        BlendRow(&mixed_[begin], &above_[begin], &here_[begin], end - begin, rows_[y].weight);
        Put(row_of(y) + begin, &mixed_[begin], end - begin);
      }
    });
  }
#ifdef __SSE2__
  _mm_sfence();  // the streamed lines are in memory before the picture is handed on
#endif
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
