// Ctrl+F5 in the window: the current picture as skyward-YYYYMMDD-NNN.png in the current folder.
#pragma once
#include <string>

#include "display/frame_record.h"

// Writes the frame (as WriteFramePng does) into a new file of the folder: the first free number NNN of
// the day, counting up from 001, and never over an existing file. *name gets the file's name; false with a message.
bool SaveScreenshot(const std::string& folder, const FrameRecord& frame, std::string* name, std::string* error);
