/*
 * Reads the monotonic clock and sleeps to absolute times on it, so a wait cut short by a signal
 * keeps its due time.
 */
#include <time.h>

#include <cerrno>

#include "os/os.h"

int64_t OsMonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void OsSleepUntilNs(int64_t due_ns) {
  const timespec due{static_cast<time_t>(due_ns / 1'000'000'000), static_cast<long>(due_ns % 1'000'000'000)};
  while (!StopSignal && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
  }
}
