// Helpers for the tests: in-process runs of the show's code on the headless host, and runs of the program.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "display/vga.h"
#include "host/key_script.h"
#include "platform/time_of_day.h"

struct RecordedFrame {
  uint64_t retrace;
  uint64_t time_ns;
  DisplayView view;
  uint32_t screen_crc;
  uint32_t dac_crc;
  std::string step;
  bool unchanged;               // the host found the same picture as at the retrace before
  std::vector<uint8_t> pixels;  // the 64,000 shown indices, when TestRun::keep_pixels (graphics views)
  std::vector<uint8_t> dac;     // the 768 DAC bytes, when TestRun::keep_pixels
};

// A start (at rate_hz) or stop of the sound output, after `retraces` recorded frames, in ShowStep `step`.
struct SoundEvent {
  size_t retraces;
  std::string step;
  uint32_t rate_hz;  // 0: the stop
};

// The end animation's nine frames, the tests' own table of them: the end picture (1 to 3: the picture slots 9 to
// 11 of skyward.002), the rectangle's first column in it and its size, and its place on the screen.
struct EndFrame {
  int picture, source_x, width, height, screen_x, screen_y;
};
inline constexpr EndFrame kEndFrames[9] = {
    {3, 0, 115, 115, 103, 43}, {3, 121, 69, 119, 126, 40}, {3, 200, 83, 72, 122, 63},
    {2, 0, 85, 107, 107, 58},  {2, 85, 136, 156, 88, 24},  {2, 227, 91, 136, 115, 28},
    {1, 0, 121, 121, 100, 40}, {1, 123, 109, 70, 105, 65}, {1, 231, 78, 81, 129, 60},
};

// A fresh emulated machine for one test (ResetMachine): clock at 0, text mode, empty keyboard buffer, the given
// machine profile, free memory and time of day, the build's data files, and a headless host that records every
// retrace and every start and stop of its sound output.
class TestRun {
 public:
  explicit TestRun(const std::string& machine = "unlimited", uint32_t memory_kb = 0,
                   std::vector<ScriptedKey> keys = {}, std::optional<TimeOfDay> time = std::nullopt);
  ~TestRun();
  TestRun(const TestRun&) = delete;
  TestRun& operator=(const TestRun&) = delete;

  // Runs the code; returns the exit code when it ended the program (EndProgram), or -1 when it returned.
  int Run(const std::function<void()>& code);

  bool keep_pixels = false;
  std::vector<RecordedFrame> frames;
  std::vector<SoundEvent> sound_events;
  // Called at every retrace after the frame is recorded, e.g. to press a key at a chosen moment.
  std::function<void(uint64_t retrace)> on_retrace;
  // Frames of one sequence step.
  std::vector<const RecordedFrame*> FramesOf(const std::string& step) const;
};

struct ProcessResult {
  int exit_code;
  std::string out;
  std::string err;
};
// Runs the built program with these arguments (and extra environment), capturing its output.
ProcessResult RunSkyward(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});

// A new empty folder under the system's temporary folder.
std::string MakeTempDir();
// A whole file (empty when it cannot be read), and a file of these bytes: the data fixtures of the tests.
std::string ReadTextFile(const std::string& path);
// A text's lines, without their line ends (a frame log's, a console's).
std::vector<std::string> Lines(const std::string& text);
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The descriptors open in this process now (files the show must not leave open count here).
size_t OpenDescriptors();

// The characters of text-screen row `row` (0..24), without the blanks at its end.
std::string TextRow(int row);
