// --dump-frames: a PNG of each listed retrace.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "display/frame_record.h"

// "3,10-12" -> {3,3},{10,12}. False on anything else (empty items, b < a, not numbers).
bool ParseFrameList(const std::string& list, std::vector<std::pair<uint64_t, uint64_t>>* ranges);

class FrameDumper {
 public:
  FrameDumper(std::vector<std::pair<uint64_t, uint64_t>> ranges, std::string folder);
  // Writes frame-NNNNNN.png for a listed retrace; false with a message when the file cannot be written.
  bool OnRetrace(const FrameRecord& frame, std::string* error);

 private:
  std::vector<std::pair<uint64_t, uint64_t>> ranges_;
  std::string folder_;
};

class FrameLog {
 public:
  // False with a message when the file cannot be created.
  bool Open(const std::string& path, std::string* error);
  void Write(const FrameRecord& frame);
  bool Close(std::string* error);
  ~FrameLog();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  int error_number_ = 0;  // of the first write that failed
};
