#include "record/lent_frames.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "os/os.h"

void LentFrames::FreePages::operator()(uint8_t* bytes) const { OsFreePages(bytes); }

LentFrames::LentFrames(int width, int height, bool yuv420)
    : width_(width),
      height_(height),
      yuv420_(yuv420),
      frame_bytes_(static_cast<size_t>(width) * static_cast<size_t>(height) * (yuv420 ? 3 : 8) / 2),
      pairs_((height + 1) / 2),
      blocks_((width + kBlockPixels - 1) / kBlockPixels),
      words_((blocks_ + 63) / 64) {}

bool LentFrames::Allocate(size_t pipe_bytes, std::string* error) {
  const size_t page = OsPageBytes();
  stride_ = (frame_bytes_ + page - 1) / page * page;
  const size_t copies = 1 + (pipe_bytes + stride_ - 1) / stride_;
  memory_.reset(static_cast<uint8_t*>(OsAllocatePages(copies * stride_)));
  if (!memory_) {
    *error = "not enough memory for " + std::to_string(copies) + " frames of " + std::to_string(width_) + " x " +
             std::to_string(height_);
    return false;
  }
  copies_ = copies;
  last_ = copies - 1;
  if (copies > 2) {
    own_.assign(frame_bytes_, 0);
    return true;
  }
  changed_.assign(copies * static_cast<size_t>(pairs_ * words_), 0);
  covered_.assign(static_cast<size_t>(pairs_ * words_), 0);
  stale_.assign(static_cast<size_t>(pairs_ * words_), 0);
  return true;
}

uint8_t* LentFrames::Next(const std::vector<PictureRect>& overwritten) {
  next_ = (last_ + 1) % copies_;
  if (!own_.empty()) return own_.data();
  const uint8_t* from = Copy(last_);
  uint8_t* to = Copy(next_);
  // The blocks inside an area, both rows of a pair (or the last row of an odd height) and every column of a block
  // (or those of the last one that the frame has).
  std::fill(covered_.begin(), covered_.end(), uint64_t{0});
  for (const PictureRect& area : overwritten) {
    const int right = area.x + area.width, bottom = area.y + area.height;
    const int first = (area.x + kBlockPixels - 1) / kBlockPixels;
    const int last = (right >= width_ ? blocks_ : right / kBlockPixels) - 1;
    const int top = (area.y + 1) / 2, low = (bottom >= height_ ? pairs_ : bottom / 2) - 1;
    if (area.x >= 0 && area.y >= 0 && first <= last && top <= low) Mark(covered_.data(), top, low, first, last);
  }
  // The other copy was written after this one: it holds every change since.
  size_t stale_blocks = 0;
  for (size_t at = 0; at < stale_.size(); ++at) {
    stale_[at] = changed_[last_ * stale_.size() + at] & ~covered_[at];
    stale_blocks += static_cast<size_t>(std::popcount(stale_[at]));
  }
  // Most of the frame (a dot curve's dots all over it): one copy of all of it costs less than the stretches one by
  // one.
  if (2 * stale_blocks > static_cast<size_t>(pairs_) * static_cast<size_t>(blocks_)) {
    std::memcpy(to, from, frame_bytes_);
    return to;
  }
  for (int pair = 0; pair < pairs_; ++pair) {
    for (int word = 0; word < words_; ++word) {
      uint64_t bits = stale_[static_cast<size_t>(pair * words_ + word)];
      while (bits != 0) {  // each run of set bits is one stretch of blocks
        const int first = std::countr_zero(bits);
        const int run = std::countr_one(bits >> first);
        CopyBlocks(from, to, pair, 64 * word + first, 64 * word + first + run - 1);
        bits = run + first == 64 ? 0 : bits & (~uint64_t{0} << (first + run));
      }
    }
  }
  return to;
}

void LentFrames::Written(const std::vector<PictureRect>& areas) {
  if (!own_.empty()) {
    std::memcpy(Copy(next_), own_.data(), frame_bytes_);
    last_ = next_;
    return;
  }
  uint64_t* changed = ChangedOf(next_);
  std::fill_n(changed, pairs_ * words_, uint64_t{0});
  for (const PictureRect& area : areas) {
    if (area.width <= 0 || area.height <= 0) continue;
    Mark(changed, std::max(area.y, 0) / 2, std::min((area.y + area.height - 1) / 2, pairs_ - 1),
         std::max(area.x, 0) / kBlockPixels, std::min(area.x + area.width - 1, width_ - 1) / kBlockPixels);
  }
  last_ = next_;
}

void LentFrames::Mark(uint64_t* bits, int top, int bottom, int first, int last) const {
  for (int word = first / 64; word <= last / 64; ++word) {
    const int low = std::max(first - 64 * word, 0), high = std::min(last - 64 * word, 63);
    const uint64_t mask = (high == 63 ? ~uint64_t{0} : (uint64_t{1} << (high + 1)) - 1) & (~uint64_t{0} << low);
    for (int pair = top; pair <= bottom; ++pair) bits[pair * words_ + word] |= mask;
  }
}

void LentFrames::CopyBlocks(const uint8_t* from, uint8_t* to, int pair, int first, int last) const {
  const size_t left = static_cast<size_t>(first) * kBlockPixels;
  const size_t right = std::min(static_cast<size_t>(last + 1) * kBlockPixels, static_cast<size_t>(width_));
  const size_t width = static_cast<size_t>(width_);
  const int top = 2 * pair, bottom = std::min(top + 2, height_);
  if (!yuv420_) {
    for (int y = top; y < bottom; ++y) {
      const size_t at = (static_cast<size_t>(y) * width + left) * 4;
      std::memcpy(to + at, from + at, (right - left) * 4);
    }
    return;
  }
  for (int y = top; y < bottom; ++y) {
    const size_t at = static_cast<size_t>(y) * width + left;
    std::memcpy(to + at, from + at, right - left);
  }
  // The blue and red planes: a sample per 2 x 2 pixels, a row of them per pair of rows.
  const size_t luma = width * static_cast<size_t>(height_);
  for (const size_t plane : {luma, luma + luma / 4}) {
    const size_t at = plane + static_cast<size_t>(pair) * (width / 2) + left / 2;
    std::memcpy(to + at, from + at, (right - left) / 2);
  }
}
