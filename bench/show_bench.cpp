// Wall and CPU time of a whole headless run of the show, as a child process: with music, on the unlimited
// machine (nothing but the program's own work) and on the default machine profile. The CPU time is the
// child's own (user + system, from its resource usage), reported as counters next to the wall time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

BENCHMARK_CAPTURE(WholeShow, unlimited, std::vector<std::string>{"--machine", "unlimited"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(WholeShow, default_machine, std::vector<std::string>{})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
