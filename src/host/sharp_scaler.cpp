#include "host/sharp_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// out[x] = Blend(a[x], b[x], w) for n pixels (out may be a). The weights come as four equal 16-bit lanes per
// pixel, one set per pixel when per_pixel, else the same eight lanes for all.
void BlendRow(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, const uint16_t* lanes, bool per_pixel) {
  int x = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i whole = _mm_set1_epi16(256);
  for (; x + 4 <= n; x += 4) {
    const uint16_t* w = per_pixel ? lanes + 4 * x : lanes;
    const __m128i weight_low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
    const __m128i weight_high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(per_pixel ? w + 8 : w));
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    const __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), _mm_sub_epi16(whole, weight_low)),
                                      _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), weight_low));
    const __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), _mm_sub_epi16(whole, weight_high)),
                                       _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), weight_high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8)));
  }
#endif
  for (; x < n; ++x) out[x] = Blend(a[x], b[x], lanes[per_pixel ? 4 * x : 0]);
}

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
  columns_ = MakeTaps(source_width, rect_.width, step_x);
  rows_ = MakeTaps(source_height, rect_.height, step_y);
  for (Line& line : lines_) line.pixels.assign(static_cast<size_t>(rect_.width), 0);
  second_.assign(static_cast<size_t>(rect_.width), 0);
  column_lanes_.assign(4 * static_cast<size_t>(rect_.width), 0);
  blended_columns_ = false;
  reach_.assign(static_cast<size_t>(source_width), Span{rect_.width, 0});
  first_of_.resize(static_cast<size_t>(rect_.width));
  for (int x = 0; x < rect_.width; ++x) {
    const Tap& tap = columns_[x];
    first_of_[x] = tap.first;
    std::fill_n(&column_lanes_[4 * static_cast<size_t>(x)], 4, static_cast<uint16_t>(tap.weight));
    if (tap.weight) blended_columns_ = true;
    for (const int column : {tap.first, tap.weight ? tap.second : tap.first}) {
      reach_[column].begin = std::min(reach_[column].begin, x);
      reach_[column].end = std::max(reach_[column].end, x + 1);
    }
  }
  // A window narrower than the picture skips source columns: they reach nothing, at their place in the row.
  for (int column = 0; column < source_width; ++column)
    if (reach_[column].Empty()) reach_[column].begin = reach_[column].end = column ? reach_[column - 1].end : 0;
}

SharpScaler::Span SharpScaler::OutputColumns(Span changed) const {
  if (changed.Empty()) return changed;
  return {reach_[changed.begin].begin, reach_[changed.end - 1].end};
}

const uint32_t* SharpScaler::Stretched(const uint32_t* source, const std::vector<Span>& changed, int row) {
  for (Line& line : lines_)
    if (line.row == row) return line.pixels.data();
  // Of the two lines kept, the one with the lower row is not needed again: the output runs downwards.
  Line& line = lines_[0].row < lines_[1].row ? lines_[0] : lines_[1];
  line.row = row;
  // Every output row that uses this source row uses it alone or with a neighbour, so the columns that changed
  // in the three rows are all that is ever read of this line.
  Span wanted = changed[row];
  if (row > 0) wanted = Union(wanted, changed[row - 1]);
  if (row + 1 < source_height_) wanted = Union(wanted, changed[row + 1]);
  const Span columns = OutputColumns(wanted);
  if (columns.Empty()) return line.pixels.data();
  const uint32_t* in = source + static_cast<size_t>(row) * source_width_;
  uint32_t* out = line.pixels.data();
  for (int x = columns.begin; x < columns.end; ++x) out[x] = in[first_of_[x]];
  if (blended_columns_) {
    for (int x = columns.begin; x < columns.end; ++x) second_[x] = in[columns_[x].second];
    BlendRow(out + columns.begin, out + columns.begin, &second_[columns.begin], columns.end - columns.begin,
             &column_lanes_[4 * static_cast<size_t>(columns.begin)], true);
  }
  return out;
}

PictureRect SharpScaler::Scale(const uint32_t* source, const std::vector<Span>& changed, uint32_t* dest,
                               int dest_pitch) {
  for (Line& line : lines_) line.row = -1;
  int left = rect_.width, right = 0, top = rect_.height, bottom = 0;
  for (int y = 0; y < rect_.height; ++y) {
    const Tap& tap = rows_[y];
    const Span columns = OutputColumns(tap.weight ? Union(changed[tap.first], changed[tap.second]) : changed[tap.first]);
    if (columns.Empty()) continue;
    const int count = columns.end - columns.begin;
    uint32_t* out = dest + static_cast<size_t>(rect_.y + y) * dest_pitch + rect_.x + columns.begin;
    const uint32_t* upper = Stretched(source, changed, tap.first) + columns.begin;
    if (tap.weight == 0) {
      std::memcpy(out, upper, sizeof(uint32_t) * count);
    } else {
      uint16_t lanes[8];
      std::fill_n(lanes, 8, static_cast<uint16_t>(tap.weight));
      BlendRow(out, upper, Stretched(source, changed, tap.second) + columns.begin, count, lanes, false);
    }
    left = std::min(left, columns.begin);
    right = std::max(right, columns.end);
    top = std::min(top, y);
    bottom = y + 1;
  }
  if (bottom == 0) return {};
  return {rect_.x + left, rect_.y + top, right - left, bottom - top};
}
