// --dump-frames: a PNG of each listed retrace.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "display/frame_record.h"
#include "host/options.h"
#include "host/output_file.h"

// "3,10-12" -> {3,3},{10,12}. False on anything else (empty items, b < a, not numbers).
bool ParseFrameList(const std::string& list, std::vector<std::pair<uint64_t, uint64_t>>* ranges);

class FrameDumper {
 public:
  // Removes the part files of dumps that ended runs left in the folder.
  FrameDumper(std::vector<std::pair<uint64_t, uint64_t>> ranges, std::string folder);
  // Writes frame-NNNNNN.png for a listed retrace; false with a message when the file cannot be written.
  bool OnRetrace(const FrameRecord& frame, std::string* error);
  // The listed retraces after the last one shown, as a list of the option's form ("20729-30000,99999999"), or
  // "" when none.
  std::string NeverShown() const;
  uint64_t LastShown() const { return last_shown_; }

 private:
  std::vector<std::pair<uint64_t, uint64_t>> ranges_;
  std::string folder_;
  uint64_t last_shown_ = 0;
};

// --frame-log. A stream (a pipe or FIFO, a character device, a descriptor named as /dev/stdout, /dev/fd/N or
// /proc/self/fd/N) is written in place. A file is written as the other outputs are: into a part file beside
// it, renamed to its name when complete, so that a link found at the name is replaced, never followed, and a
// log that could not be written completely leaves the old file as it was.
class FrameLog {
 public:
  // False with a message when the file cannot be created.
  bool Open(const std::string& path, std::string* error);
  void Write(const FrameRecord& frame);
  // Of the first write that failed, or 0.
  int ErrorNumber() const { return error_number_; }
  bool Close(std::string* error);
  ~FrameLog();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  // The CRCs of the retrace logged last, and its palette: a retrace right after it that shows the same picture
  // or text, or the same colours, has the same CRC.
  uint64_t logged_retrace_ = 0;  // 0: none yet
  uint32_t screen_crc_ = 0, dac_crc_ = 0;
  std::array<uint8_t, 768> dac_{};
  PartFile part_;         // for a file
  int error_number_ = 0;  // of the first write that failed
};

// Whether two paths name the same file: by device and inode where both exist, else by the identity of their
// folders and their names (a file still to be created). Links are followed.
bool SameFile(const std::string& a, const std::string& b);

// What the frame log's path names besides the log, which the log would overwrite: a data file of the show, the
// recording's target, the dump folder or a dump in it. Empty when nothing.
std::string FrameLogClash(const Options& options);
