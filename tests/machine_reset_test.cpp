// The machine's reset: a run of the program in a process that has run the show before, with other options and
// stopped in the middle, is the run of a fresh process: the same frame log, the same dumps, the same mix. (Its own
// test program, so that the fresh process can be forked before anything of the show has run in it.)
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/program.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "platform/show_step.h"
#include "support/test_support.h"

namespace {

std::string stop_in_step;   // the step of the show in which the host ends the program (empty: never)
std::vector<int16_t> mix;   // what the sound card played, 16-bit stereo
// With a count of descriptors: the host ends the program at the first retrace with more open than that.
std::optional<size_t> stop_above_descriptors;

// The headless host with a sound card that plays the music as the clock passes, and a stop in a chosen step.
class MixingHost final : public HeadlessHost {
 public:
  explicit MixingHost(const Options& options) : HeadlessHost(options, options.key_script) {}

  bool OpenSound(uint32_t mix_rate_hz, SoundMixer mixer) override {
    mixer_ = mixer;
    rate_ = mix_rate_hz;
    played_ = AudioFrames(ClockNs);
    return true;
  }
  void CloseSound() override { mixer_ = nullptr; }

 protected:
  void Present(const FrameRecord& frame) override {
    if (mixer_) {
      const uint64_t due = AudioFrames(RetraceTimeNs(frame.retrace));
      std::vector<int16_t> chunk(2 * (due - played_));
      mixer_(chunk.data(), static_cast<int>(due - played_));
      mix.insert(mix.end(), chunk.begin(), chunk.end());
      played_ = due;
    }
    if (stop_above_descriptors && OpenDescriptors() > *stop_above_descriptors) EndProgram(130);
    if (!stop_in_step.empty() && stop_in_step == frame.step) {
      for (const char key : {'n', '1', ' '}) PushKey(key, ScanCodeOf(key));  // typed, never read
      EndProgram(130);
    }
  }

 private:
  uint64_t AudioFrames(uint64_t ns) const { return ns * rate_ / 1'000'000'000ull; }
  SoundMixer mixer_ = nullptr;
  uint32_t rate_ = 0;
  uint64_t played_ = 0;
};

std::unique_ptr<HeadlessHost> MakeMixingHost(const Options& options, std::string*, int*) {
  return std::make_unique<MixingHost>(options);
}

int RunTheProgram(std::vector<std::string> words) {
  words.insert(words.begin(), "skyward");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  optind = 1;  // the command line is read with getopt
  return RunSkywardProgram(static_cast<int>(words.size()), argv.data(), MakeMixingHost);
}

// The whole show with music, its frame log and dumps in folder.
std::vector<std::string> ShowInto(const std::string& folder) {
  std::filesystem::create_directory(folder);
  return {"--headless", "--data", SKYWARD_DATA_DIR, "--machine", "486dx2", "--keys", "y 4",
          "--time", "20:15:07.42", "--frame-log", folder + "/frames.log",
          "--dump-frames", "900,1500-1502,2400,5000,9000,14000", "--dump-dir", folder};
}

void WriteMix(const std::string& path) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(mix.data()), static_cast<std::streamsize>(mix.size() * 2));
}

TEST(MachineReset, ASecondRunInOneProcessIsTheRunOfAFreshProcess) {
  const std::string dir = MakeTempDir();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int code = RunTheProgram(ShowInto(dir + "/fresh"));
    WriteMix(dir + "/fresh/mix");
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // Another machine, time and answers, and just enough memory, stopped in the third shade-bob variation (after
  // the curves and the first scroll text) with music playing, memory reserved and keys in the buffer.
  stop_in_step = "ShadeBobs3";
  EXPECT_EQ(RunTheProgram({"--headless", "--data", SKYWARD_DATA_DIR, "--machine", "386sx", "--memory", "430", "--keys",
                 "y 1 @1300 x", "--time", "01:02:03.04"}),
            130);
  stop_in_step.clear();
  mix.clear();
  EXPECT_EQ(RunTheProgram(ShowInto(dir + "/again")), 0);
  WriteMix(dir + "/again/mix");

  ASSERT_GT(ReadTextFile(dir + "/fresh/mix").size(), 1'000'000u);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/fresh")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadTextFile(entry.path().string()) == ReadTextFile(dir + "/again/" + name));
    ++files;
  }
  EXPECT_EQ(files, 10u);  // the frame log, eight dumps, the mix
  std::filesystem::remove_all(dir);
}

// A stop between a data file's open and its close, and a run-time error after a data file's open (a folder in its
// place): the program's end closes the file, as DOS closed a program's files at its exit. A run in a process that
// goes on (the libretro core resets the show in the frontend's process) would otherwise keep one descriptor more
// each time, until its opens fail with error 24.
TEST(MachineReset, TheProgramsEndClosesTheDataFilesItLeftOpen) {
  const std::string dir = MakeTempDir();
  for (const char* name : {"skyward.001", "skyward.002", "skyward.003", "skyward.004"})
    std::filesystem::copy_file(std::string(SKYWARD_DATA_DIR) + "/" + name, dir + "/" + name);
  const size_t before = OpenDescriptors();
  stop_above_descriptors = before;
  EXPECT_EQ(RunTheProgram({"--headless", "--data", dir, "--machine", "486dx2", "--keys", "n"}), 130);
  stop_above_descriptors.reset();
  EXPECT_EQ(ShowStep, std::string("ShowIntroPicture")) << "the stop came with no data file open";
  EXPECT_EQ(OpenDescriptors(), before) << "a stop with a data file open";

  std::filesystem::remove(dir + "/skyward.002");
  std::filesystem::create_directory(dir + "/skyward.002");
  EXPECT_EQ(RunTheProgram({"--headless", "--data", dir, "--machine", "unlimited", "--keys", "n"}), EISDIR);
  EXPECT_EQ(OpenDescriptors(), before) << "a run-time error with a data file open";
  std::filesystem::remove_all(dir);
}

}  // namespace
