// Wall and CPU time of a whole headless run of the show, as a child process: with music, on the unlimited
// machine (nothing but the program's own work) and on the default machine profile, and the cost of the frame
// log. The CPU time is the child's own (user + system, from its resource usage), reported as counters next to the
// wall time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct ChildRun {
  int exit_code = -1;  // 128 + signal for a child that was killed
  double wall_s = 0, cpu_s = 0;
};

double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; }

// Runs the program with these arguments, its output thrown away, and waits for it.
ChildRun RunProgram(std::vector<std::string> args) {
  args.insert(args.begin(), SKYWARD_BINARY);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return run;
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu_s = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// The whole show with music at speed 5, every effect running its full course; extra arguments pick the machine.
void WholeShow(benchmark::State& state, std::vector<std::string> machine_args) {
  std::vector<std::string> args = {"--headless", "--keys", "y 5", "--data", SKYWARD_DATA_DIR};
  args.insert(args.end(), machine_args.begin(), machine_args.end());
  double wall_s = 0, cpu_s = 0;
  for (auto _ : state) {
    const ChildRun run = RunProgram(args);
    if (run.exit_code != 0) {
      state.SkipWithError(("skyward ended with exit code " + std::to_string(run.exit_code)).c_str());
      return;
    }
    state.SetIterationTime(run.wall_s);
    wall_s += run.wall_s;
    cpu_s += run.cpu_s;
  }
  state.counters["wall_s"] = benchmark::Counter(wall_s, benchmark::Counter::kAvgIterations);
  state.counters["cpu_s"] = benchmark::Counter(cpu_s, benchmark::Counter::kAvgIterations);
}

// The frame log's cost: the whole show on the default machine headless, and the same with --frame-log into a file,
// one after the other in each iteration, so both figures come from the same conditions; ratio is their CPU times'.
void FrameLogCost(benchmark::State& state) {
  char log[] = "/tmp/skyward-bench-XXXXXX";
  const int descriptor = ::mkstemp(log);
  if (descriptor < 0) {
    state.SkipWithError("cannot create a file for the frame log");
    return;
  }
  ::close(descriptor);
  const std::vector<std::string> args = {"--headless", "--keys", "y 6", "--data", SKYWARD_DATA_DIR};
  std::vector<std::string> logged = args;
  logged.insert(logged.end(), {"--frame-log", log});
  double plain_s = 0, logged_s = 0;
  for (auto _ : state) {
    const ChildRun plain = RunProgram(args), with_log = RunProgram(logged);
    if (plain.exit_code != 0 || with_log.exit_code != 0) {
      state.SkipWithError("skyward failed");
      break;
    }
    state.SetIterationTime(plain.wall_s + with_log.wall_s);
    plain_s += plain.cpu_s;
    logged_s += with_log.cpu_s;
  }
  ::unlink(log);
  state.counters["plain_cpu_s"] = benchmark::Counter(plain_s, benchmark::Counter::kAvgIterations);
  state.counters["log_cpu_s"] = benchmark::Counter(logged_s, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = plain_s > 0 ? logged_s / plain_s : 0;
}

BENCHMARK_CAPTURE(WholeShow, unlimited, std::vector<std::string>{"--machine", "unlimited"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(WholeShow, default_machine, std::vector<std::string>{})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(FrameLogCost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
