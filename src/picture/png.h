// The frame record as a PNG file: indexed 320 x 200 with the DAC for the graphics views, RGB 640 x 400 for the
// text screen. The caller opens and closes the file (the host writes it under a part name and renames it).
#pragma once
#include <cstdio>
#include <string>

#include "display/frame_record.h"

// Why an encoding failed: the error number of the write that failed, or libpng's text (empty: out of memory).
struct PngFailure {
  int error_number = 0;
  std::string text;
};

// Writes the frame as a PNG into file; false with the reason.
bool EncodeFramePng(std::FILE* file, const FrameRecord& frame, PngFailure* failure);
