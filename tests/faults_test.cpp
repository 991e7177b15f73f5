// Faults a user can meet: bad option values, data files that are missing, empty, short, a folder or unreadable at
// each effect that reads them, modules that are not what the player expects, a flood of key presses in every
// part, and a stop signal in every step of the show. In-process on the headless host where that is possible.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/options.h"
#include "support/test_support.h"

namespace {

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// Values that the command line itself can judge, beyond the table of the command-line test: the message is
// one line naming the problem, the usage follows, and the exit code is 64.
TEST(BadOptions, EachBadValueGetsOneLineAndExitCode64) {
  const std::vector<std::vector<std::string>> cases = {
      {"--keys"}, {"--keys", "y @1x"}, {"--keys", "ctrl+c"}, {"--keys", "@1234567890123"},
      {"--data"}, {"--data", ""},
      {"--machine", ""}, {"--machine", "486DX2"},
      {"--memory"}, {"--memory", ""}, {"--memory", "-1"}, {"--memory", "1025"}, {"--memory", "99999999999"},
      {"--memory", "12k"},
      {"--time"}, {"--time", "24:00:00.00"}, {"--time", "12:60:00.00"}, {"--time", "12:00:60.00"},
      {"--time", "12:00:00.100"}, {"--time", "12:00:00.1"}, {"--time", "aa:bb:cc.dd"},
      {"--frame-log"}, {"--frame-log", ""},
      {"--dump-frames"}, {"--dump-frames", ""}, {"--dump-frames", "a", "--dump-dir", "/tmp"},
      {"--dump-frames", "1,", "--dump-dir", "/tmp"}, {"--dump-frames", ",1", "--dump-dir", "/tmp"},
      {"--dump-frames", "1-", "--dump-dir", "/tmp"}, {"--dump-frames", "-1", "--dump-dir", "/tmp"},
      {"--dump-frames", "1-2-3", "--dump-dir", "/tmp"}, {"--dump-frames", "3"},
      {"--dump-dir"}, {"--dump-dir", ""}, {"--dump-dir", "/tmp"},
      {"--record"}, {"--record", ""},
      {"--window"}, {"--window", "640x"}, {"--window", "x480"}, {"--window", "63x480"}, {"--window", "640x39"},
      {"--window", "16385x480"}, {"--window", "640X480"}, {"--window", "-640x480"},
      {"-h"}, {""}, {"headless"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(Joined(args));
    std::vector<std::string> words = {"skyward"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int exit_code = -1;
    testing::internal::CaptureStderr();
    const bool parsed = ParseOptions(static_cast<int>(words.size()), argv.data(), &exit_code).has_value();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(parsed);
    EXPECT_EQ(exit_code, 64);
    const size_t line_end = err.find('\n');
    ASSERT_NE(line_end, std::string::npos) << err;
    EXPECT_EQ(err.rfind("skyward: ", 0), 0u) << err;
    EXPECT_EQ(err.compare(line_end + 1, 7, "usage: "), 0) << "one line, then the usage: " << err;
  }
}

// A dump folder is judged when the outputs open, before the show starts, like the frame log: one line, exit
// code 64, nothing of the show. (As root every folder is writable, so the read-only case needs a user.)
TEST(BadOptions, ADumpFolderThatCannotTakeTheDumpsStopsTheProgramBeforeTheShow) {
  const std::string dir = MakeTempDir();
  std::ofstream(dir + "/file") << "not a folder";
  std::filesystem::create_directory(dir + "/read-only");
  ::chmod((dir + "/read-only").c_str(), 0555);
  struct Case {
    std::string folder;
    const char* reason;
  };
  std::vector<Case> cases = {{dir + "/missing", std::strerror(ENOENT)}, {dir + "/file", std::strerror(ENOTDIR)}};
  if (::geteuid() != 0) cases.push_back({dir + "/read-only", std::strerror(EACCES)});
  for (const Case& c : cases) {
    const ProcessResult result = RunSkyward(
        {"--headless", "--keys", "n", "--machine", "unlimited", "--dump-frames", "5", "--dump-dir", c.folder});
    EXPECT_EQ(result.exit_code, 64) << c.folder;
    EXPECT_EQ(result.err, "skyward: --dump-dir " + c.folder + ": " + c.reason + "\n");
    EXPECT_TRUE(result.out.empty()) << "nothing of the show runs";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
