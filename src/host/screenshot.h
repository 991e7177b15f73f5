// Ctrl+F5 in the window and in the page: the current picture as it is seen, and beside it the picture itself.
#pragma once
#include <string>

#include "display/frame_record.h"

// The size of a screenshot for a window (or the page's picture area) of this size: its 4:3 area, at least
// 1280 x 960 and at most 2880 x 2160 (a 4K screen's 4:3 area), in whole steps of 4 x 3.
void ScreenshotSize(int window_width, int window_height, int* width, int* height);

// Writes the frame as it is seen (EncodeShownPng at ScreenshotSize) into skyward-YYYYMMDD-NNN.png in the folder,
// and the frame's own picture (WriteFramePng, 320 x 200 or 640 x 400 with its pixel shape in the file) into
// skyward-YYYYMMDD-NNN-raw.png: the first number NNN of the day, counting up from 001, that names neither
// file, never over an existing file. *name gets the first file's name; false with a message.
bool SaveScreenshot(const std::string& folder, const FrameRecord& frame, int window_width, int window_height,
                    std::string* name, std::string* error);
