// The frame record as a PNG: the picture itself (indexed 320 x 200 with the DAC for the graphics views, RGB
// 640 x 400 for the text screen), or the picture as it is seen (scaled to a 4:3 size as the window shows it).
// The caller opens and closes the file (the host writes it under a part name and renames it).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "display/frame_record.h"

// Why an encoding failed: the error number of the write that failed, or libpng's text (empty: out of memory).
struct PngFailure {
  int error_number = 0;
  std::string text;
};

// Writes the frame's own picture as a PNG into file; false with the reason. Its pHYs chunk gives its pixels the
// shape that filling a 4:3 monitor gave them, 5 wide to 6 high, for the programs that read it.
bool EncodeFramePng(std::FILE* file, const FrameRecord& frame, PngFailure* failure);

// Writes the frame as it is seen, an RGB PNG of width x height that the picture fills with the window's sharp
// scaling (FramePainter): into file, or appended to *png. False with the reason.
bool EncodeShownPng(std::FILE* file, const FrameRecord& frame, int width, int height, PngFailure* failure);
bool EncodeShownPng(std::vector<uint8_t>* png, const FrameRecord& frame, int width, int height, PngFailure* failure);
