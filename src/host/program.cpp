#include "host/program.h"

#include <cstdio>

#include "display/console.h"
#include "music/music.h"
#include "os/os.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/show_step.h"
#include "sequencer/demo.h"

namespace {

// The hosts that show the show in real time to a viewer who types: the window and the page.
bool RealTime(const Options& options) { return !options.headless && options.record.empty(); }

constexpr int kExitPointReached = 256;  // no exit code of the show's: the unseen run found its point
constexpr int kExitWaitsForKey = 257;

// The host of FindShowPoint: no output at all; it ends the run at the point, or where it waits for a key that the
// script does not give.
class PointHost final : public HeadlessHost {
 public:
  PointHost(const Options& options, std::vector<ScriptedKey> keys, ShowPoint point)
      : HeadlessHost(options, std::move(keys)), point_(point) {}
  PointFound found;

 protected:
  // A window goes on showing the end screen (until a key), so its first retrace is a place it can start at.
  uint64_t HoldAfterEnd(int /*exit_code*/, DisplayView view_left) override {
    return RealTime(options()) && view_left == DisplayView::Text ? 1 : 0;
  }
  void Present(const FrameRecord& frame) override {
    found.last_retrace = frame.retrace;
    if (StartReached(point_, frame.retrace, Part())) {
      found.retrace = frame.retrace;
      EndProgram(kExitPointReached);
    }
  }
  void WaitForKey() override {
    if (!KeysLeft()) {
      found.waits_for_key = true;
      found.last_retrace = NextRetrace - 1;
      found.step = ShowStep;
      EndProgram(kExitWaitsForKey);
    }
    IdleToNextRetrace();
  }
  void ConsoleLine(const std::string& /*line*/) override {}
  bool SeesPicture(uint64_t /*retrace*/, const char* /*step*/) const override { return false; }

 private:
  ShowPoint point_;
};

// The --start-at point of a run, checked before anything is shown: a point the show never reaches is a bad value.
// True when the run may start (*after_answers: once the viewer has answered the start screen, which the key
// script does not); else false with a message and the exit code.
bool CheckStartPoint(const Options& options, ShowPoint* start, bool* after_answers, std::string* error,
                     int* exit_code) {
  ShowPoint& point = *start;
  if (!ParseShowPoint(options.start_at, false, &point)) {
    *error = ShowPointProblem("--start-at", options.start_at);
    *exit_code = 64;
    return false;
  }
  const PointFound found = FindShowPoint(options, options.key_script, point);
  ResetMachine(MachineSetupOf(options));
  if (found.retrace != 0) return true;
  // A real-time host's viewer answers the start screen: the point is checked once they have.
  *after_answers = found.waits_for_key && RealTime(options);
  if (*after_answers) return true;
  const std::string at = "retrace " + std::to_string(found.last_retrace);
  *exit_code = 64;
  if (found.waits_for_key)
    *error = "--start-at " + options.start_at + ": the show waits for a key at " + at +
             " (" + found.step + "), and the key script has no more keys";
  else if (found.exit_code == 0)
    *error = "--start-at " + options.start_at + ": the show ends at " + at + ", before it gets there";
  else {
    *error = "--start-at " + options.start_at + ": the show ends with exit code " +
             std::to_string(found.exit_code) + " at " + at + ", before it gets there";
    *exit_code = found.exit_code;
  }
  return false;
}

}  // namespace

int RunSkywardProgram(int argc, char** argv, HostMaker make_host) {
  OpenStandardDescriptors();
  InstallStopSignals();
  int exit_code = 0;
  const std::optional<Options> options = ParseOptions(argc, argv, &exit_code);
  if (!options) return exit_code;
  std::string error;
  const std::unique_ptr<HeadlessHost> host = StartProgram(*options, make_host, &error, &exit_code);
  if (!host) {
    std::fprintf(stderr, "skyward: %s\n", error.c_str());
    return StopExitCode(exit_code);
  }
  return FinishProgram(*host, host->Run());
}

std::unique_ptr<HeadlessHost> StartProgram(const Options& options, HostMaker make_host, std::string* error,
                                           int* exit_code) {
  ShowPoint start;
  bool after_answers = false;
  if (!options.start_at.empty() && !CheckStartPoint(options, &start, &after_answers, error, exit_code))
    return nullptr;
  ResetMachine(MachineSetupOf(options));
  std::unique_ptr<HeadlessHost> host = make_host(options, error, exit_code);
  if (!host) return nullptr;
  if (!host->OpenOutputs(error)) {
    *exit_code = 64;
    return nullptr;
  }
  host->StartAt(start, after_answers);
  return host;
}

int FinishProgram(HeadlessHost& host, int exit_code) {
  std::string error;
  exit_code = host.Finish(exit_code, &error);
  if (!error.empty()) {
    std::fprintf(stderr, "skyward: %s\n", error.c_str());
    exit_code = StopExitCode(exit_code);
  }
  if (host.options().stats) host.PrintStats();
  return exit_code;
}

MachineSetup MachineSetupOf(const Options& options) {
  MachineSetup setup;
  setup.machine = options.machine;
  // Unless memory was set explicitly, free_memory_kb keeps the default of MachineSetup.
  if (options.memory_set) setup.free_memory_kb = options.memory_kb;
  setup.time = options.time;
  setup.data_folder = options.data_folder;
  return setup;
}

int RunShow(HeadlessHost& host) {
  SetHost(&host);
  int exit_code = 0;
  try {
    host.Start();
    RunDemo();
  } catch (const ProgramEnd& end) {
    exit_code = end.exit_code;
  } catch (...) {
    // Out of memory (std::bad_alloc) or a fault of a host's: the show ends here too, and whoever runs it hears why.
    MusicStop();
    CloseAllFiles();
    SetHost(nullptr);
    throw;
  }
  // Music and open files never outlive the program, whichever way it ends.
  MusicStop();
  CloseAllFiles();
  ConsoleFlushRow();
  // The last picture stays on the monitor after the end, unless the run was interrupted. Closing the window
  // then keeps the program's own exit code.
  if (exit_code < 128) {
    try {
      host.AfterEnd(exit_code, ShownView());
    } catch (const ProgramEnd& end) {
      if (end.exit_code >= 128) exit_code = end.exit_code;
    }
  }
  SetHost(nullptr);
  return exit_code;
}

PointFound FindShowPoint(const Options& options, const std::vector<ScriptedKey>& keys, const ShowPoint& point) {
  ResetMachine(MachineSetupOf(options));
  PointHost host(options, keys, point);
  const int exit_code = RunShow(host);
  if (exit_code != kExitPointReached && exit_code != kExitWaitsForKey) host.found.exit_code = exit_code;
  return host.found;
}
