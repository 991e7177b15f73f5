// The command line: every bad option or value gets one line naming it and exit code 64.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/key_script.h"
#include "host/options.h"
#include "support/test_support.h"

// Every bad option or value, through the whole program: one line naming the problem, then the usage (except for
// a data folder or a frame log that cannot be used, which are judged after the options), exit code 64, nothing of
// the show.
TEST(CommandLine, EachBadOptionOrValueGetsOneLineAndExitCode64) {
  // The usage flag picks which of two endings the error output must have: true for a message
  // followed by the usage text, false for the message line alone.
  struct Case {
    std::vector<std::string> args;
    bool usage = true;
  };
  // The lists "1,2" and "3" are well formed and are refused for want of --dump-dir, just as
  // --dump-dir alone is refused; the malformed lists therefore come with a folder, so that the
  // list itself is the only thing wrong.
  const std::vector<Case> cases = {
      {{"--bogus"}}, {{"-q"}}, {{"-x"}}, {{""}}, {{"headless"}}, {{"stray"}},  // -h is --help
      {{"--headless=yes"}}, {{"--help=me"}}, {{"--d", "/tmp"}},  // --d: --data, --dump-frames or --dump-dir
      {{"--keys"}}, {{"--keys", "y @x"}}, {{"--keys", "y @1x"}}, {{"--keys", "shift+q"}}, {{"--keys", "ctrl+c"}},
      {{"--keys", "@1234567890123"}}, {{"--keys", "@999999999999 y 6"}},
      {{"--data"}}, {{"--data", ""}}, {{"--data="}},
      {{"--data", "/nonexistent-folder", "--headless", "--keys", "n"}, false},
      {{"--data=" SKYWARD_BINARY, "--headless", "--keys", "n"}, false},  // a file, not a folder
      {{"--machine"}}, {{"--machine", ""}}, {{"--machine", "pentium"}}, {{"--machine", "486DX2"}},
      {{"--machine=pentium"}},
      {{"--memory"}}, {{"--memory", ""}}, {{"--memory", "lots"}}, {{"--memory", "-1"}}, {{"--memory", "1025"}},
      {{"--memory", "9999"}}, {{"--memory", "99999999999"}}, {{"--memory", "12k"}},
      {{"--time"}}, {{"--time", "12:00"}}, {{"--time", "24:00:00.00"}}, {{"--time", "25:00:00.00"}},
      {{"--time", "12:60:00.00"}}, {{"--time", "12:00:60.00"}}, {{"--time", "12:00:00.100"}},
      {{"--time", "12:00:00.1"}}, {{"--time", "aa:bb:cc.dd"}}, {{"--time", "+1:+2:+3.+4"}},
      {{"--time", " 1: 2: 3. 4"}},
      {{"--frame-log"}}, {{"--frame-log", ""}},
      {{"--frame-log", "/nonexistent-folder/frames.txt", "--headless", "--keys", "n"}, false},
      {{"--dump-frames"}}, {{"--dump-frames", ""}}, {{"--dump-frames", "1,2"}}, {{"--dump-frames", "3"}},
      {{"--dump-frames", "a", "--dump-dir", "/tmp"}}, {{"--dump-frames", "5-3", "--dump-dir", "/tmp"}},
      {{"--dump-frames", "1,", "--dump-dir", "/tmp"}}, {{"--dump-frames", ",1", "--dump-dir", "/tmp"}},
      {{"--dump-frames", "1-", "--dump-dir", "/tmp"}}, {{"--dump-frames", "-1", "--dump-dir", "/tmp"}},
      {{"--dump-frames", "1-2-3", "--dump-dir", "/tmp"}},
      {{"--dump-dir"}}, {{"--dump-dir", ""}}, {{"--dump-dir", "/tmp"}},
      {{"--record"}}, {{"--record", ""}},
      {{"--window"}}, {{"--window", "big"}}, {{"--window", "640x"}}, {{"--window", "x480"}},
      {{"--window", "63x480"}}, {{"--window", "640x39"}}, {{"--window", "16385x480"}}, {{"--window", "640X480"}},
      {{"--window", "-640x480"}},
  };
  for (const Case& c : cases) {
    std::string command;
    // The quotes keep an empty argument visible in the trace: {"--data", ""} shows as '--data' ''.
    for (const std::string& word : c.args) command += " '" + word + "'";
    SCOPED_TRACE(command);
    const ProcessResult result = RunSkyward(c.args);
    EXPECT_EQ(result.exit_code, 64);
    EXPECT_TRUE(result.out.empty()) << "nothing of the show runs";
    // With start position 0, rfind can match only at index 0, so this is a prefix test.
    EXPECT_EQ(result.err.rfind("skyward: ", 0), 0u) << result.err;
    const size_t line_end = result.err.find('\n');
    // Without a newline the position would be npos, and adding 1 below would wrap to 0; the
    // assertion ends the test before that.
    ASSERT_NE(line_end, std::string::npos) << result.err;
    // The usage must begin directly after the first newline; without usage, that newline must be
    // the last character of the output.
    if (c.usage)
      EXPECT_EQ(result.err.compare(line_end + 1, 7, "usage: "), 0) << "one line, then the usage: " << result.err;
    else
      EXPECT_EQ(line_end + 1, result.err.size()) << "one line: " << result.err;
  }
}

// Every option that takes a value reads it from the next argument and from --name=value alike.
TEST(CommandLine, ValuesAfterAnEqualsSign) {
  // Each value must differ from the default, because the loop below also checks that the option
  // changed something. The two dump options need each other and are parsed together further down.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--keys", "y @120 6"},  {"--data", "/tmp"},         {"--machine", "386sx"},
      {"--memory", "300"},     {"--time", "20:15:07.42"},  {"--frame-log", "frames.txt"},
      {"--record", "show.mkv"}, {"--window", "800x600"},
  };
  // The words are taken by value because argv needs writable characters. The pointers are
  // collected only after the program name is inserted, since the insertion can move the strings. A
  // failed parse is reported and yields default options, so the caller can go on.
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
  // Time counts here only as set or not set; the other fields listed are compared by value. An
  // option added to the cases above needs its field here too, or it is reported as having changed
  // nothing.
  auto same = [](const Options& a, const Options& b) {
    return a.keys == b.keys && a.data_folder == b.data_folder && a.machine == b.machine &&
           a.memory_kb == b.memory_kb && a.memory_set == b.memory_set && a.time.has_value() == b.time.has_value() &&
           a.frame_log == b.frame_log && a.record == b.record && a.window_width == b.window_width &&
           a.window_height == b.window_height && a.dump_frames == b.dump_frames && a.dump_dir == b.dump_dir;
  };
  for (const auto& [option, value] : cases) {
    const Options spaced = parse({option, value});
    // Without this check, a parser that ignored the value in both spellings would pass the
    // comparison below.
    EXPECT_FALSE(same(spaced, Options{})) << option << " changed nothing";
    EXPECT_TRUE(same(parse({option + "=" + value}), spaced)) << option;
  }
  const Options dumps = parse({"--dump-frames=12,100-120", "--dump-dir=/tmp"});
  EXPECT_EQ(dumps.dump_frames, "12,100-120");
  EXPECT_EQ(dumps.dump_dir, "/tmp");
  // The prefix --head is accepted because it fits one option only, whereas --d in the bad cases
  // fits several.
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

// Eight words give six keys: @120 and @300 are no keys but set the retrace at which the next key
// arrives, and keys before the first @ arrive at 0. Keys without a character, here f1 and alt+x,
// have character 0 and are told apart by scan code.
TEST(KeyScript, NamesCharactersAndArrivalRetraces) {
  std::vector<ScriptedKey> keys;
  std::string error;
  ASSERT_TRUE(ParseKeyScript("y Y @120 space f1 alt+x @300 esc", &keys, &error)) << error;
  // The count must hold before the elements are indexed below.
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

// A key later than a day of retraces would keep a headless run going for hours: refused, naming the limit.
TEST(KeyScript, KeyTimesEndAtADayOfRetraces) {
  std::vector<ScriptedKey> keys;
  std::string error;
  // The limit itself is still accepted: 6048000 is 86400 seconds at 70 retraces each. One more is
  // refused, as is a number too large for 32 bits.
  EXPECT_TRUE(ParseKeyScript("@6048000 y", &keys, &error)) << error;
  for (const char* script : {"@6048001 y", "@999999999999 y 6"}) {
    // Cleared so that the message of the previous script cannot satisfy the search below.
    error.clear();
    EXPECT_FALSE(ParseKeyScript(script, &keys, &error)) << script;
    EXPECT_NE(error.find("beyond a day of retraces (6048000)"), std::string::npos) << error;
  }
}
