// CPU time per second of show of the libretro core in the tests' frontend (in this process, the pictures taken
// but not looked at), beside the native headless program (a child process): the whole show with music at speed
// 5, on the default machine and on the unlimited one. The core mixes the music and turns every changed frame
// into XRGB8888; the headless program does neither. And the cost of a savestate and of its restore.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "libretro/frontend.h"

namespace {

constexpr uint64_t kShowRetraces = 20728;  // the show with "y 5" and no key to end a part

double Seconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Core(benchmark::State& state, const char* machine) {
  unsetenv("SKYWARD_LIBRETRO_OPTIONS");
  double cpu_s = 0;
  for (auto _ : state) {
    Frontend frontend(SKYWARD_LIBRETRO_CORE);
    frontend.crc_frames = false;
    frontend.variables = {{"skyward_machine", machine}, {"skyward_answers", "music, 12 kHz (5)"}};
    if (!frontend.Load()) {
      state.SkipWithError("the core did not load");
      return;
    }
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    frontend.Run(kShowRetraces);
    getrusage(RUSAGE_SELF, &after);
    cpu_s += Seconds(after) - Seconds(before);
  }
  state.counters["cpu_per_show_s"] =
      benchmark::Counter(cpu_s * 70 / kShowRetraces, benchmark::Counter::kAvgIterations);
}

void Native(benchmark::State& state, const char* machine) {
  double cpu_s = 0;
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      freopen("/dev/null", "w", stdout);
      execl(SKYWARD_BINARY, SKYWARD_BINARY, "--headless", "--keys", "y 5", "--machine", machine, nullptr);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    cpu_s += Seconds(usage);
  }
  state.counters["cpu_per_show_s"] =
      benchmark::Counter(cpu_s * 70 / kShowRetraces, benchmark::Counter::kAvgIterations);
}

// A savestate as RetroArch takes one (retro_serialize), and its restore (retro_unserialize), at a retrace of the
// show with music at speed 5 on the default machine: wall time per call. A state is a small record of what makes
// the run; a restore runs the show unseen from its start to the state's retrace, music mixed, so it costs what
// that stretch of the show costs.
void Savestate(benchmark::State& state, bool restore) {
  unsetenv("SKYWARD_LIBRETRO_OPTIONS");
  const uint64_t retrace = static_cast<uint64_t>(state.range(0));
  Frontend frontend(SKYWARD_LIBRETRO_CORE);
  frontend.crc_frames = false;
  frontend.variables = {{"skyward_machine", "486dx2"}, {"skyward_answers", "music, 12 kHz (5)"}};
  if (!frontend.Load()) {
    state.SkipWithError("the core did not load");
    return;
  }
  frontend.Run(retrace);
  const std::vector<uint8_t> saved = frontend.Save();
  for (auto _ : state) {
    if (restore ? !frontend.Restore(saved) : frontend.Save().empty()) {
      state.SkipWithError("the core refused");
      return;
    }
  }
}

BENCHMARK_CAPTURE(Savestate, save, false)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Savestate, restore, true)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(20000)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Core, default_machine, "486dx2")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Native, default_machine, "486dx2")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Core, unlimited, "unlimited")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Native, unlimited, "unlimited")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
