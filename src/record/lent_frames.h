// The frames lent to the video encoder's pipe (FfmpegProcess::Lend): a ring of page-aligned copies of the frame
// in the encoder's pixel format, which the painter and the converter write in place. A copy is written again only
// after the frames lent since have filled the pipe, so ffmpeg has read all of it by then. The painter and the
// converter write only what changed, so the copy about to be written is first made equal to the frame lent last:
// where the frames written into the other copies since changed the picture, their blocks are copied over from
// the last one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/sharp_scaler.h"

class LentFrames {
 public:
  // Frames of width x height: 4:2:0 planes (the luma, blue and red; even sizes), else bgr0 pixels.
  LentFrames(int width, int height, bool yuv420);
  size_t frame_bytes() const { return frame_bytes_; }
  // Makes the copies for a pipe of pipe_bytes. False with a message when there is no memory.
  bool Allocate(size_t pipe_bytes, std::string* error);
  bool allocated() const { return copies_ != 0; }
  // The copy to write the next frame into, holding the frame lent last (unless whole: the frame will be
  // written all over).
  uint8_t* Next(bool whole);
  // The frame written into Next's copy changed these areas of the picture (they may overlap): it is the frame
  // lent now.
  void Written(const std::vector<PictureRect>& areas);
  // The frame lent last.
  const uint8_t* Last() const { return Copy(last_); }

 private:
  // Changes are kept per pair of rows (one row of chroma) and block of columns.
  static constexpr int kBlockPixels = 32;
  uint8_t* Copy(size_t index) const { return memory_.get() + index * stride_; }
  uint64_t* ChangedOf(size_t index) { return &changed_[index * static_cast<size_t>(pairs_ * words_)]; }
  // Copies the blocks first to last (inclusive) of this pair of rows.
  void CopyBlocks(const uint8_t* from, uint8_t* to, int pair, int first, int last) const;

  const int width_, height_;
  const bool yuv420_;
  const size_t frame_bytes_;
  const int pairs_, blocks_, words_;  // rows of blocks, blocks a row, 64-bit words of a row's bits
  struct FreePages {
    void operator()(uint8_t* bytes) const;
  };
  std::unique_ptr<uint8_t[], FreePages> memory_;
  size_t stride_ = 0, copies_ = 0;
  size_t last_ = 0, next_ = 0;  // the copy lent last, the copy that Next gave
  // Per copy, the blocks where its frame changed the one before it: a bit a block, words_ words a pair of rows.
  std::vector<uint64_t> changed_;
};
