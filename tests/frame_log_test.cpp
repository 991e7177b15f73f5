// The frame log's lines against the retraces they log, whatever the data files: the golden digests hold the log
// only for the data files they were made with.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "display/frame_record.h"
#include "host/frame_log.h"
#include "picture/frame.h"
#include "sequencer/demo.h"
#include "support/test_support.h"

namespace {

// The whole show (the start screen's text and cursor, fades that change only the DAC, pictures that change under
// a fixed palette, colour cycling, the end screen): each line's CRCs are those of its retrace computed afresh,
// though the log reuses those of a picture, text screen or palette that did not change.
TEST(FrameLog, EachLineHoldsTheCrcsOfItsRetrace) {
  const std::string dir = MakeTempDir();
  const std::string path = dir + "/frames.log";
  std::vector<ScriptedKey> keys;
  std::string error;
  ASSERT_TRUE(ParseKeyScript("y 6", &keys, &error)) << error;
  TestRun run("unlimited", 0, keys, TimeOfDay{20, 15, 7, 42});
  FrameLog log;
  ASSERT_TRUE(log.Open(path, &error)) << error;
  run.on_retrace = [&log](uint64_t) { log.Write(ShownFrame); };
  ASSERT_EQ(run.Run(RunDemo), -1);
  ASSERT_TRUE(log.Close(&error)) << error;

  std::istringstream lines(ReadTextFile(path));
  std::string line;
  std::getline(lines, line);  // the header
  size_t reused_screens = 0, reused_palettes = 0, compared = 0;
  for (const RecordedFrame& frame : run.frames) {
    ASSERT_TRUE(std::getline(lines, line)) << "no line for retrace " << frame.retrace;
    char want[32];
    std::snprintf(want, sizeof want, " %08x %08x ", frame.screen_crc, frame.dac_crc);
    ASSERT_NE(line.find(want), std::string::npos) << "retrace " << frame.retrace << ": " << line << ", expected" << want;
    if (compared > 0) {
      const RecordedFrame& before = run.frames[compared - 1];
      reused_screens += frame.screen_crc == before.screen_crc && frame.dac_crc != before.dac_crc;
      reused_palettes += frame.dac_crc == before.dac_crc && frame.screen_crc != before.screen_crc;
    }
    ++compared;
  }
  EXPECT_FALSE(std::getline(lines, line)) << "a line more: " << line;
  // The show has both kinds of change: a fade's DAC alone, and a picture alone.
  EXPECT_GT(reused_screens, 1000u);
  EXPECT_GT(reused_palettes, 10000u);
  std::filesystem::remove_all(dir);
}

}  // namespace
