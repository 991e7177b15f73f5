#include "host/frame_log.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "host/output_file.h"
#include "picture/frame.h"
#include "platform/clock.h"

bool ParseFrameList(const std::string& list, std::vector<std::pair<uint64_t, uint64_t>>* ranges) {
  ranges->clear();
  auto number = [](const std::string& text, uint64_t* value) {
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = std::stoull(text);
    return true;
  };
  // Items between commas; an empty one (the list's first or last too) is no item.
  for (size_t begin = 0, comma = 0; comma != std::string::npos; begin = comma + 1) {
    comma = list.find(',', begin);
    const std::string item = list.substr(begin, comma - begin);  // to the end when comma is npos
    const size_t dash = item.find('-');
    uint64_t first, last;
    if (dash == std::string::npos) {
      if (!number(item, &first)) return false;
      last = first;
    } else if (!number(item.substr(0, dash), &first) || !number(item.substr(dash + 1), &last) || last < first) {
      return false;
    }
    ranges->emplace_back(first, last);
  }
  return true;
}

FrameDumper::FrameDumper(std::vector<std::pair<uint64_t, uint64_t>> ranges, std::string folder)
    : ranges_(std::move(ranges)), folder_(std::move(folder)) {}

bool FrameDumper::OnRetrace(const FrameRecord& frame, std::string* error) {
  const uint64_t retrace = frame.retrace;
  for (const auto& [first, last] : ranges_) {
    if (retrace < first || retrace > last) continue;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06" PRIu64 ".png", retrace);
    return WriteFramePng(folder_ + name, frame, error);
  }
  return true;
}

bool FrameLog::Open(const std::string& path, std::string* error) {
  path_ = path;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    *error = "cannot write the frame log " + path + ": " + std::strerror(errno);
    return false;
  }
  std::fputs("# frame ms view screen dac step\n", file_);
  return true;
}

void FrameLog::Write(const FrameRecord& frame) {
  if (!file_) return;
  static const char* const kViewNames[] = {"text", "chained", "unchained"};
  const uint64_t ns = RetraceTimeNs(frame.retrace);
  if (std::fprintf(file_, "%" PRIu64 " %" PRIu64 ".%03" PRIu64 " %s %08x %08x %s\n", frame.retrace, ns / 1000000,
                   (ns / 1000) % 1000, kViewNames[static_cast<int>(frame.view)], ScreenCrc(frame), DacCrc(frame),
                   frame.step) < 0 &&
      error_number_ == 0)
    error_number_ = errno;
}

bool FrameLog::Close(std::string* error) {
  if (!file_) return true;
  const bool ok = std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  if (!closed && error_number_ == 0) error_number_ = errno;
  file_ = nullptr;
  if (!ok || !closed) {
    // A pipe without reader (EPIPE) and the file size limit (EFBIG) end here too: their signals are ignored.
    *error = "the frame log " + path_ + " could not be written completely" +
             (error_number_ != 0 ? std::string(": ") + std::strerror(error_number_) : "");
    return false;
  }
  return true;
}

FrameLog::~FrameLog() {
  if (file_) std::fclose(file_);
}
