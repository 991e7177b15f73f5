// The whole show against checked-in digests: the program runs headless with fixed keys and time of day, and the
// frame log of each step (every shown picture, its palette and its moment) must digest to what tests/golden
// holds. A change anywhere in what the show shows, or when, changes a digest.
//
// The references belong to the data files they were made with (the generator's font rendering may differ on
// another machine): with other data files the test is skipped, saying why. To make the references again:
//
//   SKYWARD_UPDATE_GOLDEN=1 build/tests/golden_test
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sequencer/demo.h"
#include "support/test_support.h"

namespace {

constexpr const char* kKeys = "y 6";
constexpr const char* kTime = "20:15:07.42";
const std::filesystem::path kGoldenDir = std::filesystem::path(__FILE__).parent_path() / "golden";

std::string Hex(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

uint32_t Crc(uint32_t crc, const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The four data files as one CRC-32.
std::string DataDigest() {
  uint32_t crc = 0;
  for (int file = 1; file <= 4; ++file)
    crc = Crc(crc, ReadTextFile(std::string(SKYWARD_DATA_DIR) + "/skyward.00" + std::to_string(file)));
  return Hex(crc);
}

// Per run of frame-log lines with the same step: "step first_retrace retraces crc32_of_the_lines".
std::vector<std::string> StepDigests(const std::string& log) {
  std::vector<std::string> digests;
  std::istringstream lines(log);
  std::string line, step, first;
  uint64_t count = 0;
  uint32_t crc = 0;
  auto close_step = [&] {
    if (count) digests.push_back(step + " " + first + " " + std::to_string(count) + " " + Hex(crc));
  };
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::string line_step = line.substr(line.rfind(' ') + 1);
    if (line_step != step || count == 0) {
      close_step();
      step = line_step;
      first = line.substr(0, line.find(' '));
      count = 0;
      crc = 0;
    }
    crc = Crc(crc, line + "\n");
    ++count;
  }
  close_step();
  return digests;
}

std::string Header(const std::string& machine) {
  return "# skyward --headless --machine " + machine + " --time " + kTime + " --keys \"" + kKeys +
         "\":\n# per step of the frame log, its first retrace, its retraces and the CRC-32 of its lines.\n"
         "# Made by SKYWARD_UPDATE_GOLDEN=1 build/tests/golden_test, for the data files of this digest:\n";
}

std::string GoldenText(const std::string& machine, const std::string& data, const std::vector<std::string>& steps) {
  std::string text = Header(machine) + "data " + data + "\n";
  for (const std::string& step : steps) text += step + "\n";
  return text;
}

std::string MachineName(const testing::TestParamInfo<std::string>& machine) { return machine.param; }

class GoldenShow : public testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(GoldenShow, FrameLogOfEveryStepIsAsRecorded) {
  const std::string machine = GetParam();
  const std::filesystem::path reference = kGoldenDir / ("show-" + machine + ".txt");
  const std::filesystem::path actual = kGoldenDir / ("show-" + machine + ".actual.txt");
  const bool update = std::getenv("SKYWARD_UPDATE_GOLDEN") != nullptr;
  const std::string data = DataDigest();

  std::vector<std::string> expected;
  std::string expected_data;
  if (!update) {
    std::ifstream in(reference);
    ASSERT_TRUE(in) << "no reference " << reference << "; make it with SKYWARD_UPDATE_GOLDEN=1 build/tests/golden_test";
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("data ", 0) == 0)
        expected_data = line.substr(5);
      else if (!line.empty() && line[0] != '#')
        expected.push_back(line);
    }
    if (expected_data != data)
      GTEST_SKIP()
          << "the data files here (digest " << data << ") are not those that " << reference << " was made with ("
          << expected_data
          << "): this machine's generator makes other data, e.g. another FreeType rendering of the font (when the "
             "data files change on purpose, make the references again: SKYWARD_UPDATE_GOLDEN=1 "
             "build/tests/golden_test)";
  }

  const std::string dir = MakeTempDir();
  const std::string log = dir + "/frames.log";
  const ProcessResult run = RunSkyward({"--headless", "--machine", machine, "--time", kTime, "--keys", kKeys, "--data",
                                        SKYWARD_DATA_DIR, "--frame-log", log});
  const std::vector<std::string> steps = StepDigests(ReadTextFile(log));
  std::filesystem::remove_all(dir);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_FALSE(steps.empty());

  if (update) {
    std::ofstream(reference) << GoldenText(machine, data, steps);
    std::printf("wrote %s: %zu steps\n", reference.c_str(), steps.size());
    return;
  }
  if (machine == "486dx2") {  // the length that a recording's progress counts with
    std::istringstream last(steps.back());
    std::string step;
    uint64_t first = 0, count = 0;
    last >> step >> first >> count;
    EXPECT_EQ(first + count - 1, kShowRetraces);
  }
  if (steps == expected) {
    std::filesystem::remove(actual);
    return;
  }
  std::ofstream(actual) << GoldenText(machine, data, steps);
  size_t differs = 0;
  while (differs < steps.size() && differs < expected.size() && steps[differs] == expected[differs]) ++differs;
  ADD_FAILURE() << "the show on " << machine << " differs from " << reference << " at step " << differs + 1
                << "\n  expected: " << (differs < expected.size() ? expected[differs] : "(no more steps)")
                << "\n  actual:   " << (differs < steps.size() ? steps[differs] : "(no more steps)")
                << "\n(step first_retrace retraces crc); the whole actual digest list is in " << actual;
}

INSTANTIATE_TEST_SUITE_P(Machines, GoldenShow, testing::Values("unlimited", "486dx2"), MachineName);
