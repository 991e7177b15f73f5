// The show driven one retrace at a time from outside (the Stepper, as a host that owns the frame loop runs it)
// against the show run by itself: the same frame log, frame dumps and mix, and a clean stop in the middle.
#include "host/frame_log.h"
#include "host/stepper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "host/program.h"
#include "host/sound_track.h"
#include "support/test_support.h"

namespace {

// The headless host with the music cut at the retraces as the recorder and the libretro core cut it.
class MixHost : public HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  SoundTrack track{16000};
  uint64_t presented = 0;

 protected:
  void Present(const FrameRecord& frame) override {
    track.UntilRetrace(frame.retrace);
    ++presented;
  }
  void ConsoleLine(const std::string& /*line*/) override {}
  bool OpenSound(uint32_t rate, SoundMixer mixer) override { return track.Start(rate, mixer); }
  void CloseSound() override { track.Stop(); }
};

struct Outputs {
  std::string frame_log;
  std::vector<std::vector<uint8_t>> dumps;
  std::vector<int16_t> mix;
  int exit_code = 0;
  uint64_t steps = 0;
};

constexpr const char* kDumps = "1,700,1650-1652,2400";

Options OptionsFor(const std::string& machine, const std::string& keys, const std::string& dir) {
  Options options;
  options.headless = true;
  options.machine = machine;
  options.keys = keys;
  options.time = TimeOfDay{20, 15, 7, 42};
  options.data_folder = SKYWARD_DATA_DIR;
  options.frame_log = dir + "/frames.log";
  options.dump_frames = kDumps;
  EXPECT_TRUE(ParseFrameList(kDumps, &options.dump_ranges));
  options.dump_dir = dir;
  return options;
}

// One run in a fresh folder; steps: -1 runs the show by itself, 0 steps it to its end, N stops it after N steps.
// between_steps runs on the caller's side after each step.
Outputs RunShow(const std::string& machine, const std::string& keys, int64_t steps,
                const std::function<void()>& between_steps = nullptr) {
  const std::string dir = MakeTempDir();
  const Options options = OptionsFor(machine, keys, dir);
  std::vector<ScriptedKey> script;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(keys, &script, &error)) << error;
  ResetMachine(MachineSetupOf(options));
  Outputs out;
  {
    MixHost host(options, script);
    EXPECT_TRUE(host.OpenOutputs(&error)) << error;
    if (steps < 0) {
      out.exit_code = RunShow(host);
    } else {
      Stepper stepper(host);
      while ((steps == 0 || static_cast<int64_t>(out.steps) < steps) && stepper.Step()) {
        ++out.steps;
        EXPECT_EQ(host.presented, out.steps) << "one retrace a step";
        if (between_steps) between_steps();
      }
      stepper.Stop();
      EXPECT_TRUE(stepper.Ended());
      out.exit_code = stepper.ExitCode();
    }
    EXPECT_EQ(host.Finish(out.exit_code, &error), out.exit_code) << error;
    out.mix = std::move(host.track.Samples());
  }
  out.frame_log = ReadTextFile(dir + "/frames.log");
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".png") names.push_back(entry.path());
  std::sort(names.begin(), names.end());
  for (const auto& name : names) out.dumps.push_back(ReadBytes(name.string()));
  std::filesystem::remove_all(dir);
  return out;
}

// The retraces of a frame log (its lines after the heading).
size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) - 1;
}

TEST(Stepper, StepsGiveTheFramesDumpsAndMixOfTheShowRunByItself) {
  struct Case {
    const char* machine;
    const char* keys;
  } cases[] = {{"unlimited", "y 6 @900 space @1700 space @2600 space"}, {"486dx2", "y 3 @2500 space"},
               {"486dx2", "n 1 @1500 space"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.machine) + " " + c.keys);
    const Outputs alone = RunShow(c.machine, c.keys, -1);
    const Outputs stepped = RunShow(c.machine, c.keys, 0);
    EXPECT_EQ(stepped.exit_code, alone.exit_code);
    ASSERT_GT(Lines(alone.frame_log), 10000u);
    EXPECT_EQ(stepped.steps, Lines(alone.frame_log));
    EXPECT_TRUE(stepped.frame_log == alone.frame_log) << "the frame logs differ";
    ASSERT_EQ(alone.dumps.size(), 6u);
    EXPECT_TRUE(stepped.dumps == alone.dumps) << "the dumps differ";
    ASSERT_FALSE(alone.mix.empty());
    EXPECT_TRUE(stepped.mix == alone.mix) << "the mixes differ";
    const bool music = c.keys[0] == 'y';
    EXPECT_EQ(std::any_of(alone.mix.begin(), alone.mix.end(), [](int16_t s) { return s != 0; }), music);
  }
}

TEST(Stepper, AStopInTheMiddleEndsTheShowAndTheNextRunIsFresh) {
  const std::string keys = "y 6 @900 space";
  const Outputs whole = RunShow("unlimited", keys, 0);
  for (int64_t stop_at : {1, 450, 1200}) {  // the start screen, the intro with music, the dot curve
    SCOPED_TRACE(stop_at);
    const Outputs stopped = RunShow("unlimited", keys, stop_at);
    EXPECT_EQ(stopped.exit_code, kExitStepperStopped);
    EXPECT_EQ(stopped.steps, static_cast<uint64_t>(stop_at));
    // The frame log holds exactly the retraces shown, and they are the whole run's first ones.
    EXPECT_EQ(Lines(stopped.frame_log), static_cast<size_t>(stop_at));
    EXPECT_EQ(whole.frame_log.compare(0, stopped.frame_log.size(), stopped.frame_log), 0);
  }
  const Outputs again = RunShow("unlimited", keys, 0);
  EXPECT_TRUE(again.frame_log == whole.frame_log) << "a run after stopped ones differs from the first";
  EXPECT_TRUE(again.mix == whole.mix);
}

// A host whose work at one retrace fails with an exception of its own (not the program's end).
class FailingHost : public HeadlessHost {
 public:
  FailingHost(const Options& options, std::vector<ScriptedKey> keys, uint64_t fail_at)
      : HeadlessHost(options, std::move(keys)), fail_at_(fail_at) {}

 protected:
  void Present(const FrameRecord& frame) override {
    if (frame.retrace == fail_at_) throw std::runtime_error("failed at " + std::to_string(frame.retrace));
  }
  void ConsoleLine(const std::string& /*line*/) override {}

 private:
  uint64_t fail_at_;
};

TEST(Stepper, AnExceptionOfTheShowComesOutOfStepAndTheNextRunIsFresh) {
  const std::string keys = "y 6 @900 space";
  const Outputs whole = RunShow("unlimited", keys, 0);
  std::vector<ScriptedKey> script;
  std::string error;
  ASSERT_TRUE(ParseKeyScript(keys, &script, &error)) << error;
  Options options;
  options.headless = true;
  options.machine = "unlimited";
  options.data_folder = SKYWARD_DATA_DIR;
  for (uint64_t fail_at : {1, 1200}) {  // the first step, and deep in a part with the music playing
    SCOPED_TRACE(fail_at);
    {
      ResetMachine(MachineSetupOf(options));
      FailingHost host(options, script, fail_at);
      Stepper stepper(host);
      uint64_t steps = 0;
      try {
        while (stepper.Step()) ++steps;
        ADD_FAILURE() << "no exception came out of Step";
      } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), ("failed at " + std::to_string(fail_at)).c_str());
      }
      EXPECT_EQ(steps, fail_at - 1);
      EXPECT_TRUE(stepper.Ended());
      EXPECT_EQ(stepper.ExitCode(), kExitStepperFailed);
      EXPECT_FALSE(stepper.Step());
    }
    // The machine's next reset and run, with the failed show's host gone.
    const Outputs next = RunShow("unlimited", keys, 1300);
    EXPECT_EQ(Lines(next.frame_log), 1300u);
    EXPECT_EQ(whole.frame_log.compare(0, next.frame_log.size(), next.frame_log), 0);
  }
}

// The caller's own exceptions between the steps, while the show waits on its stack. (AddressSanitizer, after a
// throw, takes back the frames of returned functions that lie deeper than the stack it runs on: unless it is told
// of each switch, the show's live frames too.)
TEST(Stepper, ExceptionsOfTheCallerBetweenStepsLeaveTheShowAsItWas) {
  const std::string keys = "y 6 @900 space @1700 space";
  const Outputs alone = RunShow("unlimited", keys, -1);
  uint64_t caught = 0;
  const Outputs stepped = RunShow("unlimited", keys, 0, [&caught] {
    try {
      throw std::runtime_error(std::string(100, 'x'));
    } catch (const std::runtime_error& failure) {
      char copy[128];
      std::snprintf(copy, sizeof copy, "%s", failure.what());
      caught += copy[0] == 'x';
    }
  });
  EXPECT_EQ(caught, stepped.steps);
  EXPECT_TRUE(stepped.frame_log == alone.frame_log) << "the frame logs differ";
  EXPECT_TRUE(stepped.mix == alone.mix) << "the mixes differ";
}

TEST(Stepper, AStopBeforeTheFirstStepRunsNothing) {
  ResetMachine(MachineSetup{});
  HeadlessHost host(Options{}, {});
  Stepper stepper(host);
  stepper.Stop();
  EXPECT_TRUE(stepper.Ended());
  EXPECT_EQ(stepper.ExitCode(), kExitStepperStopped);
  EXPECT_FALSE(stepper.Step());
}

}  // namespace
