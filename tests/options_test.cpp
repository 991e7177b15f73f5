// The command line: every bad option or value gets one line naming it and exit code 64.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/key_script.h"
#include "support/test_support.h"

TEST(CommandLine, BadOptionsAndValuesExitWith64) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--machine", "pentium"},
      {"--machine"},
      {"--memory", "lots"},
      {"--memory", "9999"},
      {"--time", "25:00:00.00"},
      {"--time", "12:00"},
      {"--keys", "y @x"},
      {"--keys", "shift+q"},
      {"--dump-frames", "5-3", "--dump-dir", "/tmp"},
      {"--dump-frames", "1,2"},
      {"--window", "big"},
      {"--frame-log", "/nonexistent-folder/frames.txt", "--headless", "--keys", "n"},
  };
  for (const auto& args : cases) {
    const ProcessResult result = RunSkyward(args);
    EXPECT_EQ(result.exit_code, 64) << args[0];
    EXPECT_EQ(result.err.rfind("skyward: ", 0), 0u) << args[0] << ": " << result.err;
    EXPECT_TRUE(result.out.empty()) << "nothing of the show runs";
  }
}

TEST(CommandLine, HelpAndVersion) {
  const ProcessResult help = RunSkyward({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* option : {"--headless", "--keys", "--data", "--machine", "--memory", "--time", "--frame-log",
                             "--dump-frames", "--dump-dir", "--record", "--fullscreen", "--window"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  const ProcessResult version = RunSkyward({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out.rfind("skyward ", 0), 0u);
}

TEST(KeyScript, NamesCharactersAndArrivalRetraces) {
  std::vector<ScriptedKey> keys;
  std::string error;
  ASSERT_TRUE(ParseKeyScript("y Y @120 space f1 alt+x @300 esc", &keys, &error)) << error;
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0].retrace, 0u);
  EXPECT_EQ(keys[0].character, 'y');
  EXPECT_EQ(keys[0].scan, 0x15);
  EXPECT_EQ(keys[1].character, 'Y');
  EXPECT_EQ(keys[2].retrace, 120u);
  EXPECT_EQ(keys[2].character, ' ');
  EXPECT_EQ(keys[3].character, 0);
  EXPECT_EQ(keys[3].scan, 0x3B);
  EXPECT_EQ(keys[4].character, 0);
  EXPECT_EQ(keys[4].scan, 0x2D);
  EXPECT_EQ(keys[5].retrace, 300u);
  EXPECT_EQ(keys[5].character, 0x1B);
}
