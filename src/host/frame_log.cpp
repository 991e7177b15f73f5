/*
 * Turns shown frames into two kinds of record: PNG dumps of chosen retraces and a text log with
 * one line of checksums per frame. ParseFrameList yields the ranges a FrameDumper takes; OnRetrace
 * then writes the matching frames and NeverShown names what the run did not reach. FrameLogClash
 * tells whether the log's path would hit a file the program reads or writes. A FrameLog goes
 * through Open, Write and Close, and a log that is not a stream gets its final name only in Close.
 */
#include "host/frame_log.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>

#include "data/catalogue.h"
#include "host/output_file.h"
#include "os/files.h"
#include "picture/frame.h"
#include "platform/clock.h"
#include "platform/files.h"

// "5-9,,12" gives {5,9} and {12,12}. On false, ranges keeps the items parsed before the bad one.
bool ParseFrameList(const std::string& list, std::vector<std::pair<uint64_t, uint64_t>>* ranges) {
  ranges->clear();
  auto number = [](const std::string& text, uint64_t* value) {
    // Twelve digits at most fit easily in 64 bits, so stoull cannot throw. The empty test also
    // refuses "-5" and "5-", where one side of the dash is missing.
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

namespace {

// frame-NNNNNN.png, as the dumper names a dump (six digits or more), in the file system's comparison of names.
bool IsDumpName(const std::string& name) {
  // 16 is the six-character prefix, six digits and the four-character ending. The first non-digit
  // after the prefix must be the ending's dot, so nothing else can stand between them.
  return name.size() >= 16 && OsSameName(name.substr(0, 6), "frame-") &&
         OsSameName(name.substr(name.size() - 4), ".png") &&
         name.find_first_not_of("0123456789", 6) == name.size() - 4;
}

}  // namespace

FrameDumper::FrameDumper(std::vector<std::pair<uint64_t, uint64_t>> ranges, std::string folder)
    : ranges_(std::move(ranges)), folder_(std::move(folder)) {
  RemoveLeftPartFiles(folder_, IsDumpName);
}

bool FrameDumper::OnRetrace(const FrameRecord& frame, std::string* error) {
  const uint64_t retrace = frame.retrace;
  // Set before the write, so a retrace whose dump fails still counts as shown in NeverShown.
  last_shown_ = retrace;
  for (const auto& [first, last] : ranges_) {
    if (retrace < first || retrace > last) continue;
    // Exactly enough for the largest 64-bit number: 7 characters, 20 digits, 4 for the ending and
    // the terminating zero.
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06" PRIu64 ".png", retrace);
    // Returning at the first match writes a retrace once even where ranges overlap.
    return WriteFramePng(folder_ + name, frame, error);
  }
  return true;
}

std::string FrameDumper::NeverShown() const {
  // The listed retraces after the last one shown, in order and merged: 5-9,12.
  std::vector<std::pair<uint64_t, uint64_t>> unshown;
  for (const auto& [first, last] : ranges_)
    if (last > last_shown_) unshown.emplace_back(std::max(first, last_shown_ + 1), last);
  std::sort(unshown.begin(), unshown.end());
  std::string list;
  for (size_t i = 0; i < unshown.size();) {
    const uint64_t first = unshown[i].first;
    uint64_t last = unshown[i].second;
    // last + 1 joins adjacent ranges as well as overlapping ones. With last_shown_ 7, the ranges
    // 5-9, 10-12 and 20 are cut to 8-9, 10-12 and 20 and come out as "8-12,20".
    for (++i; i < unshown.size() && unshown[i].first <= last + 1; ++i) last = std::max(last, unshown[i].second);
    list += (list.empty() ? "" : ",") + std::to_string(first) + (last > first ? "-" + std::to_string(last) : "");
  }
  return list;
}

namespace {

// Whether the frame log at this path is a stream, written in place.
bool IsStream(const std::string& path) {
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"})
    if (path.rfind(prefix, 0) == 0) return true;
  return path == "/dev/stdout" || path == "/dev/stderr" || OsIsStream(path);
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  const bool a_exists = OsFileExists(a), b_exists = OsFileExists(b);
  // A file that exists cannot be one that does not. When neither exists yet, the names are
  // compared and then the folders, recursively: "out/log" and "./out/log" without a folder "out"
  // climb to ".", which exists and settles it.
  if (a_exists || b_exists) return a_exists && b_exists && OsSameFile(a, b);
  const std::filesystem::path pa(a), pb(b);
  if (pa.filename().empty() || !OsSameName(pa.filename().string(), pb.filename().string())) return false;
  auto folder = [](const std::filesystem::path& path) {
    return path.parent_path().empty() ? std::string(".") : path.parent_path().string();
  };
  return SameFile(folder(pa), folder(pb));
}

std::string FrameLogClash(const Options& options) {
  const std::string& log = options.frame_log;
  using namespace catalogue;
  for (const char* name : {kPathFile, kPictureFile, kFirstModuleFile, kSecondModuleFile}) {
    const std::string data_file = FoundDataFilePath(name);
    if (!data_file.empty() && SameFile(log, data_file)) return "the data file " + data_file;
  }
  if (!options.record.empty() && SameFile(log, options.record)) return "the recording " + options.record;
  if (!options.dump_dir.empty()) {
    const std::filesystem::path path(log);
    const std::string folder = path.parent_path().empty() ? "." : path.parent_path().string();
    if (SameFile(log, options.dump_dir)) return "the dump folder " + options.dump_dir;
    // Refused by the name's form alone, whether or not that retrace is on the dump list.
    if (IsDumpName(path.filename().string()) && SameFile(folder, options.dump_dir))
      return "a frame dump in " + options.dump_dir;
  }
  return {};
}

bool FrameLog::Open(const std::string& path, std::string* error) {
  path_ = path;
  if (OsIsFolder(path)) {
    *error = "cannot write the frame log " + path + ": " + std::strerror(EISDIR);
    return false;
  }
  if (IsStream(path)) {
    file_ = std::fopen(path.c_str(), "wb");
  } else {
    RemoveLeftPartFiles(path, {""});
    if (part_.Create(path, "")) file_ = part_.Stream();
    if (!file_) {
      // Discard may change errno, which the message below still needs.
      const int open_error = errno;
      part_.Discard();
      errno = open_error;
    }
  }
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
  // The CRC of 64,000 pixels is most of a line's cost, and most retraces change the picture or the palette alone.
  const bool follows = logged_retrace_ != 0 && frame.retrace == logged_retrace_ + 1;
  // same_screen_as_last speaks of the retrace just before, so the kept CRC holds only if that one
  // was logged. After a gap, or on the first line, both CRCs are computed anew.
  if (!follows || !frame.same_screen_as_last) screen_crc_ = ScreenCrc(frame);
  if (!follows || (!frame.same_as_last && frame.dac != dac_)) {
    dac_crc_ = DacCrc(frame);
    dac_ = frame.dac;
  }
  logged_retrace_ = frame.retrace;
  // The time is cut to whole microseconds: 16,683,333 ns prints as 16.683. The first failure's
  // errno is kept for Close to report.
  if (std::fprintf(file_, "%" PRIu64 " %" PRIu64 ".%03" PRIu64 " %s %08x %08x %s\n", frame.retrace, ns / 1000000,
                   (ns / 1000) % 1000, kViewNames[static_cast<int>(frame.view)], screen_crc_, dac_crc_,
                   frame.step) < 0 &&
      error_number_ == 0)
    error_number_ = errno;
}

bool FrameLog::Close(std::string* error) {
  if (!file_) return true;
  // The error flag must be read while the stream is open. fclose flushes what is buffered, so a
  // full disk may show up only there.
  const bool ok = std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  if (!closed && error_number_ == 0) error_number_ = errno;
  file_ = nullptr;
  bool renamed = true;
  if (part_.IsOpen()) {
    // The part file takes the log's name only after every write and the close succeeded, so an
    // incomplete log does not replace an earlier one.
    renamed = ok && closed && part_.Replace();
    if (!renamed && ok && closed) error_number_ = errno;
    part_.Discard();
  }
  if (!ok || !closed || !renamed) {
    // A pipe without reader (EPIPE) and the file size limit (EFBIG) end here too: their signals are ignored.
    *error = "the frame log " + path_ + " could not be written completely" +
             (error_number_ != 0 ? std::string(": ") + std::strerror(error_number_) : "");
    return false;
  }
  return true;
}

FrameLog::~FrameLog() {
  // Close sets file_ to null, so this acts only on a log left open, and it does not call Replace.
  if (file_) std::fclose(file_);
}
