// The command line: every bad option or value gets one line naming it and exit code 64.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/key_script.h"
#include "host/options.h"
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
      {"--machine=pentium"},
      {"--data="},
      {"--headless=yes"},
      {"--help=me"},
      {"-x"},
      {"--d", "/tmp"},  // --data, --dump-frames or --dump-dir
      {"stray"},
      {"--data", "/nonexistent-folder", "--headless", "--keys", "n"},
      {"--data=" SKYWARD_BINARY, "--headless", "--keys", "n"},  // a file, not a folder
  };
  for (const auto& args : cases) {
    const ProcessResult result = RunSkyward(args);
    EXPECT_EQ(result.exit_code, 64) << args[0];
    EXPECT_EQ(result.err.rfind("skyward: ", 0), 0u) << args[0] << ": " << result.err;
    EXPECT_TRUE(result.out.empty()) << "nothing of the show runs";
  }
}

// Every option that takes a value reads it from the next argument and from --name=value alike.
TEST(CommandLine, ValuesAfterAnEqualsSign) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--keys", "y @120 6"},  {"--data", "/tmp"},         {"--machine", "386sx"},
      {"--memory", "300"},     {"--time", "20:15:07.42"},  {"--frame-log", "frames.txt"},
      {"--record", "show.mkv"}, {"--window", "800x600"},
  };
  auto parse = [](std::vector<std::string> args) {
    args.insert(args.begin(), "skyward");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int exit_code = -1;
    std::optional<Options> options = ParseOptions(static_cast<int>(args.size()), argv.data(), &exit_code);
    EXPECT_TRUE(options) << args[1] << ": exit code " << exit_code;
    return options.value_or(Options{});
  };
  auto same = [](const Options& a, const Options& b) {
    return a.keys == b.keys && a.data_folder == b.data_folder && a.machine == b.machine &&
           a.memory_kb == b.memory_kb && a.memory_set == b.memory_set && a.time.has_value() == b.time.has_value() &&
           a.frame_log == b.frame_log && a.record == b.record && a.window_width == b.window_width &&
           a.window_height == b.window_height && a.dump_frames == b.dump_frames && a.dump_dir == b.dump_dir;
  };
  for (const auto& [option, value] : cases) {
    const Options spaced = parse({option, value});
    EXPECT_FALSE(same(spaced, Options{})) << option << " changed nothing";
    EXPECT_TRUE(same(parse({option + "=" + value}), spaced)) << option;
  }
  const Options dumps = parse({"--dump-frames=12,100-120", "--dump-dir=/tmp"});
  EXPECT_EQ(dumps.dump_frames, "12,100-120");
  EXPECT_EQ(dumps.dump_dir, "/tmp");
  EXPECT_TRUE(parse({"--head", "--integer-scale", "--fullscreen"}).headless) << "an abbreviation";
}

TEST(CommandLine, HelpAndVersion) {
  const ProcessResult help = RunSkyward({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  const ProcessResult short_help = RunSkyward({"-h"});
  EXPECT_EQ(short_help.exit_code, 0);
  EXPECT_EQ(short_help.out, help.out);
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
