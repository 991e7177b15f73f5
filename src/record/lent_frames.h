// The frames lent to the video encoder's pipe (FfmpegProcess::Lend): a ring of page-aligned copies of the frame
// in the encoder's pixel format. A copy is written again only after the frames lent since have filled the pipe,
// so ffmpeg has read all of it by then. The painter and the converter write only what changed, into a frame that
// must hold the one before:
// - A frame as large as the pipe or more (1440 x 1080: two copies) is written in place, into the next copy, which
//   is first made equal to the frame lent last: where the frame written into the other copy since changed the
//   picture, its blocks are copied over (all of it at once when they are most of it), but for the blocks that the
//   frame about to be written covers whole. That spares a whole copy of a frame that no cache holds.
// - A smaller frame (640 x 400: four copies) is written into a frame of its own, which stays in the processor's
//   cache, and copied whole into the next copy: bringing that copy up to date instead would mean the changes of
//   three frames in small pieces, in memory that ffmpeg has just read, and costs more than the one copy.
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
  // Where to write the next frame: a frame holding the one lent last, but where the caller will write every pixel
  // of these areas (none: where it will write is not known yet).
  uint8_t* Next(const std::vector<PictureRect>& overwritten);
  // The frame written where Next said changed these areas of the picture (they may overlap): it is the frame lent
  // now.
  void Written(const std::vector<PictureRect>& areas);
  // The frame lent last.
  const uint8_t* Last() const { return Copy(last_); }

 private:
  // Changes are kept per pair of rows (one row of chroma) and block of columns.
  static constexpr int kBlockPixels = 32;
  uint8_t* Copy(size_t index) const { return memory_.get() + index * stride_; }
  uint64_t* ChangedOf(size_t index) { return &changed_[index * static_cast<size_t>(pairs_ * words_)]; }
  // Sets the bits of blocks first to last (inclusive) in the pairs of rows top to bottom (inclusive).
  void Mark(uint64_t* bits, int top, int bottom, int first, int last) const;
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
  std::vector<uint8_t> own_;  // the frame of its own, for frames smaller than the pipe
  size_t last_ = 0, next_ = 0;  // the copy lent last, the copy that Next gave
  // Per copy, the blocks where its frame changed the one before it: a bit a block, words_ words a pair of rows.
  std::vector<uint64_t> changed_;
  std::vector<uint64_t> covered_;  // the blocks that the areas given to Next cover whole
  std::vector<uint64_t> stale_;    // and those that it copies from the frame lent last
};
