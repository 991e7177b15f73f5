// Paints frame records into a window-sized picture, scaled by SharpScaler, touching only what changed: a frame
// like the last one painted costs a compare, and of one that differs only the window pixels of the changed
// runs of source pixels are drawn again (the dots of a dot curve, not the rows they lie in). The window host presents what it paints; tests check it against a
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
  // A video frame of this size that the picture fills (its shape on screen is the container's business).
  void ConfigureFilling(int width, int height);
  // The picture was lost (the window was exposed or resized): the next Paint draws all of it.
  void Invalidate() { full_ = true; }
  // Draws the frame into dest (width x height of the last Configure, dest_pitch pixels a row). Returns the
  // rectangle written: the whole picture after Configure or Invalidate, empty when nothing changed.
  PictureRect Paint(const FrameRecord& frame, uint32_t* dest, int dest_pitch);

 private:
  // Keeps the frame's colour indices (the text screen drawn in its font) and notes, per source row, the columns
  // that changed; *any is false when nothing changed. Returns the kept indices.
  const uint8_t* TakeFrame(const FrameRecord& frame, bool* any);

  int width_ = 0, height_ = 0;
  bool integer_scale_ = false;
  bool filling_ = false;
  bool full_ = true;
  SharpScaler scaler_;
  int source_width_ = 0;
  ColourTable colours_;
  std::array<uint32_t, 256> shown_colours_{};  // the colours of the last paint
  std::vector<uint8_t> kept_;                  // the colour indices of the last paint, source size
  std::vector<uint8_t> text_;                  // a text frame's indices, before they are compared with kept_
  // Changed runs closer than this many columns are drawn as one; a row's first runs go into layers of their own.
  static constexpr int kGap = 8;
  static constexpr size_t kLayers = 8;
  // Per layer and source row: a run of columns changed since the last paint.
  std::vector<std::vector<SharpScaler::Span>> changed_ = std::vector<std::vector<SharpScaler::Span>>(kLayers);
};
