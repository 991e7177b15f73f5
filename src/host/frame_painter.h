// Paints frame records into a window-sized picture, scaled by SharpScaler, touching only what changed: a frame
// like the last one painted costs a compare, and of one that differs only the window pixels of the changed
// source rows and columns are drawn again. The window host presents what it paints; tests check it against a
// full paint of every frame.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "display/frame_record.h"
#include "host/frame.h"
#include "host/sharp_scaler.h"

class FramePainter {
 public:
  // A picture of this size (black bars included); the next Paint draws all of it.
  void Configure(int width, int height, bool integer_scale);
  // The picture was lost (the window was exposed or resized): the next Paint draws all of it.
  void Invalidate() { full_ = true; }
  // Draws the frame into dest (width x height of the last Configure, dest_pitch pixels a row). Returns the
  // rectangle written: the whole picture after Configure or Invalidate, empty when nothing changed.
  PictureRect Paint(const FrameRecord& frame, uint32_t* dest, int dest_pitch);

 private:
  // Puts the frame's source pixels in place and notes, per source row, the columns that changed; false when
  // nothing changed.
  bool TakeFrame(const FrameRecord& frame);

  int width_ = 0, height_ = 0;
  bool integer_scale_ = false;
  bool full_ = true;
  SharpScaler scaler_;
  int source_width_ = 0;
  ColourTable colours_;
  std::vector<uint32_t> source_;            // the picture in 32-bit colours, source size
  std::vector<uint32_t> fresh_;             // the frame's pixels, before they are compared with source_
  std::vector<SharpScaler::Span> changed_;  // per source row: the columns changed since the last paint
};
