/*
 * Turns the text of each option's value into fields of Options, one setter per option, with shared
 * helpers for numbers, times, sizes and plain text. A setter returns an empty string when the
 * value is good and the message for the user when it is not. Some write their field before judging
 * it, so after a message the options may be half changed: ParseOptions gives up then, and
 * ParseOptionsLeniently runs each setter on a copy. PairProblem looks across options and so
 * belongs after the last setter.
 */
#include "host/option_values.h"

#include <cctype>
#include <cstdint>

#include "host/frame_log.h"
#include "host/key_script.h"
#include "host/show_point.h"
#include "platform/machine.h"

namespace {

bool ParseNumber(const std::string& text, uint64_t max, uint64_t* value) {
  // Ten digits are at most 9,999,999,999, which fits 64 bits, so stoull cannot throw. The digit
  // test also keeps out the signs and leading blanks that stoull would take.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = std::stoull(text);
  // A number above max is still written to *value; the caller must go by the result.
  return *value <= max;
}

bool ParseTime(const std::string& text, TimeOfDay* time) {
  // Exactly "DD:DD:DD.DD": two digits each, no sign, no blank.
  static constexpr char kPattern[] = "00:00:00.00";
  if (text.size() != sizeof kPattern - 1) return false;
  // A '0' in the pattern stands for any digit, and other characters must match exactly. The cast
  // is needed because isdigit is undefined for negative char values.
  for (size_t i = 0; i < text.size(); ++i)
    if (kPattern[i] == '0' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != kPattern[i]) return false;
  // Relies on the pattern check above: for "20:15:07.42" the offsets 0, 3, 6 and 9 give 20, 15, 7
  // and 42.
  auto two = [&](size_t at) { return static_cast<unsigned>((text[at] - '0') * 10 + (text[at + 1] - '0')); };
  const unsigned h = two(0), m = two(3), s = two(6), hs = two(9);
  if (h > 23 || m > 59 || s > 59 || hs > 99) return false;
  *time = {static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s), static_cast<uint8_t>(hs)};
  return true;
}

// Splits at the first 'x', so "640x400x2" leaves "400x2" as the height and is refused, as is a
// capital X. Width and height are written only when both are numbers up to 65535. 0 passes here; a
// smallest size is the caller's to set.
bool ParseSize(const std::string& text, int* width, int* height) {
  const size_t x = text.find('x');
  uint64_t w, h;
  if (x == std::string::npos || !ParseNumber(text.substr(0, x), 65535, &w) ||
      !ParseNumber(text.substr(x + 1), 65535, &h))
    return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// A value that names something (a file, a folder, a place in the show): any text but the empty one.
std::string SetText(const std::string& value, std::string* field, const char* problem) {
  *field = value;
  // The empty text is stored as well, and reads as "not given" wherever the field is tested with
  // empty().
  return value.empty() ? problem : "";
}

}  // namespace

// Options without a value get an empty one from the parser, so this setter and its like ignore it.
std::string SetHeadless(const std::string&, Options& options) {
  options.headless = true;
  return "";
}

std::string SetKeys(const std::string& value, Options& options) {
  options.keys = value;
  std::string error;
  // Keeps the parsed keys beside the text; main parses the text again for the host's own list.
  return ParseKeyScript(value, &options.key_script, &error) ? "" : error;
}

std::string SetDataFolder(const std::string& value, Options& options) {
  return SetText(value, &options.data_folder, "--data needs a folder");
}

std::string SetMachine(const std::string& value, Options& options) {
  options.machine = value;
  return FindMachine(value) ? "" : "--machine takes one of " + MachineNames();
}

std::string SetMemory(const std::string& value, Options& options) {
  uint64_t kb;
  if (!ParseNumber(value, 1024, &kb)) return "--memory takes a number of KB, 0 to 1024";
  options.memory_kb = static_cast<uint32_t>(kb);
  // 0 KB is a valid value, so a flag of its own tells main that the option was given.
  options.memory_set = true;
  return "";
}

std::string SetTime(const std::string& value, Options& options) {
  TimeOfDay time;
  if (!ParseTime(value, &time)) return "--time takes HH:MM:SS.hh, for example 20:15:07.42";
  options.time = time;
  return "";
}

// A part or a time; whether the show gets there is found before it runs (host/program.cpp).
std::string SetStartAt(const std::string& value, Options& options) {
  ShowPoint point;
  // The point is parsed only to find a bad value early, and the text is what is kept. An empty
  // value skips the parse and gets the "needs a part or a time" message from SetText.
  if (!value.empty() && !ParseShowPoint(value, false, &point)) return ShowPointProblem("--start-at", value);
  return SetText(value, &options.start_at, "--start-at needs a part or a time");
}

std::string SetFrameLog(const std::string& value, Options& options) {
  return SetText(value, &options.frame_log, "--frame-log needs a file");
}

std::string SetDumpFrames(const std::string& value, Options& options) {
  options.dump_frames = value;
  if (!ParseFrameList(value, &options.dump_ranges))
    return "--dump-frames takes retrace numbers and ranges a-b separated by commas";
  // Testing the start of each range is enough to find a 0: "0-5" is refused here although it
  // parses as a range.
  for (const auto& [first, last] : options.dump_ranges)
    if (first == 0) return "--dump-frames " + value + ": retraces are numbered from 1";
  return "";
}

std::string SetDumpDir(const std::string& value, Options& options) {
  return SetText(value, &options.dump_dir, "--dump-dir needs a folder");
}

std::string SetStats(const std::string&, Options& options) {
  options.stats = true;
  return "";
}

std::string SetRecord(const std::string& value, Options& options) {
  return SetText(value, &options.record, "--record needs a file");
}

// Which sizes a codec takes is the recorder's to say.
std::string SetRecordSize(const std::string& value, Options& options) {
  if (!ParseSize(value, &options.record_width, &options.record_height))
    return "--record-size takes WIDTHxHEIGHT, for example 1440x1080";
  options.record_size_set = true;
  return "";
}

std::string SetRecordPreset(const std::string& value, Options& options) {
  options.record_preset = value;
  return value == "fast" || value == "upload" ? "" : "--record-preset takes fast or upload";
}

std::string SetRecordRate(const std::string& value, Options& options) {
  // Compared as text, so "070" is refused and stoi below sees nothing but 70 or 60.
  if (value != "70" && value != "60") return "--record-rate takes 70 or 60";
  options.record_rate = std::stoi(value);
  return "";
}

// The parts and times of the show are the recorder's to check.
std::string SetRecordFrom(const std::string& value, Options& options) {
  return SetText(value, &options.record_from, "--record-from needs a part or a time");
}

std::string SetRecordTo(const std::string& value, Options& options) {
  return SetText(value, &options.record_to, "--record-to needs a part or a time");
}

std::string SetFullscreen(const std::string&, Options& options) {
  options.fullscreen = true;
  return "";
}

std::string SetWindow(const std::string& value, Options& options) {
  int& w = options.window_width;
  int& h = options.window_height;
  // The limits are tested after ParseSize has filled both fields through the references: 64x40 is
  // the smallest size taken, 16384x16384 the largest.
  if (!ParseSize(value, &w, &h) || w < 64 || h < 40 || w > 16384 || h > 16384)
    return "--window takes WIDTHxHEIGHT, for example 960x720";
  return "";
}

std::string SetIntegerScale(const std::string&, Options& options) {
  options.integer_scale = true;
  return "";
}

// The two options may come in either order, so neither setter can judge the pair. An empty field
// counts as an option that was not given.
std::string PairProblem(const Options& options) {
  if (!options.dump_frames.empty() && options.dump_dir.empty()) return "--dump-frames needs --dump-dir";
  if (options.dump_frames.empty() && !options.dump_dir.empty()) return "--dump-dir goes with --dump-frames";
  return "";
}
