// Files that the program writes under a hidden name beside their target and renames to the target only when
// they are complete, so a target is never a half-written file, and no name it writes to can be one that someone
// else planted (a link to another file) in a folder that others can write.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

#include "display/frame_record.h"
#include "picture/png.h"

// Creates a new empty file ".NAME.partial-XXXXXXXX" + suffix in the folder of target (NAME its file name,
// XXXXXXXX random), exclusively: never an existing file, never through a link. NAME is shortened, at a
// character's start, so that the hidden name fits the 255 bytes a name may have. Returns the descriptor
// (close-on-exec) and sets *path; -1 with errno set on failure.
int CreatePartFile(const std::string& target, const std::string& suffix, std::string* path);

// A PNG that encode writes into a part file beside path, which replaces path only when it is complete. False
// with a message.
bool WritePngFile(const std::string& path, const std::function<bool(std::FILE*, PngFailure*)>& encode,
                  std::string* error);
// The frame's own picture as a PNG at path (EncodeFramePng: indexed with the DAC for graphics, RGB for the text
// screen), as WritePngFile writes it.
bool WriteFramePng(const std::string& path, const FrameRecord& frame, std::string* error);
