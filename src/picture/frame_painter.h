// Paints frame records into a window-sized picture, scaled by SharpScaler, touching only what changed: a frame
// like the last one painted costs a compare, and of one that differs only the window's cache lines around the
// changed runs of source pixels are drawn again (the dots of a dot curve, not the rows they lie in); at the
// picture's own size, the changed runs alone. The window host presents what it paints, the recorder converts what
// it wrote, the libretro core hands it to the frontend; tests check it against a full paint of every frame.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "display/frame_record.h"
#include "picture/frame.h"
#include "picture/sharp_scaler.h"

class FramePainter {
 public:
  // The pixels in this order (black is the same in both).
  explicit FramePainter(PixelOrder order = PixelOrder::Argb) : colours_(order) {}
  // A picture of this size (black bars included); the next Paint draws all of it.
  void Configure(int width, int height, bool integer_scale);
  // A video frame of this size that the picture fills (its shape on screen is the container's business).
  void ConfigureFilling(int width, int height);
  // The picture was lost (the window was exposed or resized): the next Paint draws all of it.
  void Invalidate() { full_ = true; }
  // Draws the frame into dest (width x height of the last Configure, dest_pitch pixels a row). Returns the
  // rectangle written: the whole picture after Configure or Invalidate, empty when nothing changed.
  PictureRect Paint(const FrameRecord& frame, uint32_t* dest, int dest_pitch);
  // After a Paint: rectangles that together cover every pixel it wrote (they may overlap), around the changed
  // runs of source pixels; the whole picture after a full paint, none when nothing was written.
  const std::vector<PictureRect>& Written() const { return written_; }

 private:
  // Keeps the frame's colour indices (the text screen drawn in its font) and notes the runs of source pixels that
  // changed in changed_. Returns the kept indices.
  const uint8_t* TakeFrame(const FrameRecord& frame);
  // Notes the runs of the row's changed columns (a bit each, bit x % 64 of bits[x / 64]) in changed_.
  void NoteRuns(int row, const uint64_t* bits, int width);

  int width_ = 0, height_ = 0;
  bool integer_scale_ = false;
  bool filling_ = false;
  bool full_ = true;
  SharpScaler scaler_;
  int source_width_ = 0;
  ColourTable colours_;
  std::array<uint32_t, 256> shown_colours_{};  // the colours of the last paint
  std::array<bool, 256> recoloured_{};         // the entries whose colour the frame being taken changes
  std::vector<uint8_t> kept_;                  // the colour indices of the last paint, source size
  std::vector<uint8_t> text_;                  // a text frame's indices, before they are compared with kept_
  FrameRecord text_shown_;                     // and the cells and cursor that they show
  // Changed pixels fewer than this many columns apart are drawn as one run.
  static constexpr int kGap = 8;
  std::vector<SharpScaler::Run> changed_;  // the runs that changed since the last paint, row by row
  std::vector<PictureRect> written_;
};
