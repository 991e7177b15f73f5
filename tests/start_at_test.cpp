// --start-at: the show runs unseen to the point and goes on as the whole run, whose frame log, dumps and console
// from that retrace on are the run's; a point that is neither a part nor a time, or that the show never reaches,
// is refused before anything is shown.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace {

constexpr const char* kTime = "20:15:07.42";

uint64_t RetraceOf(const std::string& line) { return std::stoull(line.substr(0, line.find(' '))); }

class StartAt : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  ProcessResult Run(const std::string& machine, const std::string& keys, const std::string& at,
                    const std::string& name) {
    std::vector<std::string> args = {"--headless", "--machine", machine, "--time", kTime, "--keys", keys,
                                     "--frame-log", dir_ + "/" + name + ".log", "--dump-frames", "6000-6002,15100",
                                     "--dump-dir", dir_ + "/" + name};
    std::filesystem::create_directory(dir_ + "/" + name);
    if (!at.empty()) args.insert(args.end(), {"--start-at", at});
    return RunSkyward(args);
  }
  std::string dir_;
};

// Parts and times, on two machines and with keys that end parts before the point and after it.
TEST_F(StartAt, FromThePointOnEverythingIsTheWholeRuns) {
  struct Case {
    const char* machine;
    const char* keys;
    const char* at;
    uint64_t first;  // the first retrace seen (0: a part's start, found in the whole run's log)
  } cases[] = {
      {"486dx2", "y 6", "PlasmaCloud", 0},
      {"486dx2", "y 6", "1:23.5", 5846},  // 83.5 s: video frame 5845
      {"486dx2", "y 6 @3000 space @6100 space", "shadebobs3", 0},
      {"unlimited", "n @900 space @1700 space", "EndAnimation", 0},
      {"unlimited", "n @900 space @1700 space", "100", 7001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.machine) + " " + c.keys + " from " + c.at);
    const ProcessResult whole_run = Run(c.machine, c.keys, "", "whole");
    ASSERT_EQ(whole_run.exit_code, 0) << whole_run.err;
    const ProcessResult seen_run = Run(c.machine, c.keys, c.at, "seen");
    ASSERT_EQ(seen_run.exit_code, 0) << seen_run.err;
    const std::vector<std::string> whole = Lines(ReadTextFile(dir_ + "/whole.log"));
    const std::vector<std::string> seen = Lines(ReadTextFile(dir_ + "/seen.log"));
    ASSERT_GT(seen.size(), 100u);
    const uint64_t first = RetraceOf(seen[1]);
    if (c.first != 0) {
      EXPECT_EQ(first, c.first);
    } else {
      // A part's first retrace: the line before it is another step's (a fade-out belongs to the part before).
      std::string part = c.at;
      EXPECT_TRUE(std::equal(part.begin(), part.end(), whole[first].end() - static_cast<long>(part.size()),
                             [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
          << whole[first];
      EXPECT_EQ(whole[first - 1].find(whole[first].substr(whole[first].rfind(' '))), std::string::npos);
    }
    ASSERT_EQ(seen.size(), whole.size() - first + 1) << "the seen run's log holds the rest of the whole run's";
    EXPECT_TRUE(std::equal(seen.begin() + 1, seen.end(), whole.begin() + static_cast<long>(first)))
        << "the frame logs differ";
    // The dumps that lie after the point are the whole run's; those before it were never shown.
    for (const char* dump : {"frame-006000.png", "frame-006002.png", "frame-015100.png"}) {
      const bool after = std::stoull(std::string(dump).substr(6, 6)) >= first;
      EXPECT_EQ(std::filesystem::exists(dir_ + "/seen/" + dump), after) << dump;
      if (after) {
        EXPECT_TRUE(ReadBytes(dir_ + "/seen/" + dump) == ReadBytes(dir_ + "/whole/" + dump)) << dump;
      }
    }
    // The console: the end screen as the whole run printed it, and nothing of the start screen before the point.
    EXPECT_NE(whole_run.out.find("Do u wanna hear"), std::string::npos);
    EXPECT_EQ(seen_run.out.find("Do u wanna hear"), std::string::npos);
    ASSERT_NE(seen_run.out.find("Hope U n-joyed"), std::string::npos) << seen_run.out;
    ASSERT_LT(seen_run.out.size(), whole_run.out.size());
    EXPECT_EQ(whole_run.out.substr(whole_run.out.size() - seen_run.out.size()), seen_run.out);
    std::filesystem::remove_all(dir_ + "/whole");
    std::filesystem::remove_all(dir_ + "/seen");
  }
}

TEST_F(StartAt, ABadPointOrOneNeverReachedIs64BeforeAnythingIsShown) {
  struct Case {
    const char* keys;
    const char* at;
    const char* message;
  } cases[] = {
      {"y 6", "Plasma", "--start-at Plasma: neither a part of the show"},
      {"y 6", "1:75", "--start-at 1:75: neither a part"},
      {"y 6", "-3", "--start-at -3: neither a part"},
      {"y 6", "", "--start-at needs"},
      {"n", "9:00", "--start-at 9:00: the show ends at retrace 20588, before it gets there"},
      {"", "DotCurve", "--start-at DotCurve: the show waits for a key at retrace 0 (StartScreen)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.at) + " with keys " + c.keys);
    const std::string log = dir_ + "/never.log";
    std::vector<std::string> args = {"--headless", "--frame-log", log, "--start-at", c.at};
    if (*c.keys) args.insert(args.end(), {"--keys", c.keys});
    const ProcessResult run = RunSkyward(args);
    EXPECT_EQ(run.exit_code, 64);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "nothing shown";
    EXPECT_FALSE(std::filesystem::exists(log)) << "nothing written";
  }
}

}  // namespace
