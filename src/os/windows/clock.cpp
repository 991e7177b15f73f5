#include <windows.h>

#include "os/os.h"
#include "os/windows/wide.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION  // Windows 10 1803's, after mingw-w64 10's headers
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

int64_t CounterHz() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

// A high-resolution waitable timer (Windows 10 1803 and later) wakes within a fraction of a millisecond of its
// time, without the system-wide 1 ms timer period; where there is none, a plain timer with that period.
HANDLE MakeTimer() {
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  if (timer) return timer;
  timeBeginPeriod(1);
  return CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

}  // namespace

int64_t OsMonotonicNs() {
  static const int64_t hz = CounterHz();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart / hz * 1'000'000'000 + now.QuadPart % hz * 1'000'000'000 / hz;
}

// The timer takes a time relative to now (its absolute times are the wall clock's, which may be set): the wait
// is made again from the monotonic clock until it is reached, so an early wake costs one more wait, never drift.
void OsSleepUntilNs(int64_t due_ns) {
  static const HANDLE timer = MakeTimer();
  for (;;) {
    const int64_t left_ns = due_ns - OsMonotonicNs();
    if (left_ns <= 0 || StopSignal) return;
    LARGE_INTEGER due;
    due.QuadPart = -(left_ns + 99) / 100;  // negative: relative, in 100 ns
    if (!timer || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
      Sleep(static_cast<DWORD>(left_ns / 1'000'000 + 1));
      continue;
    }
    const HANDLE events[2] = {timer, StopEvent()};
    WaitForMultipleObjects(StopEvent() ? 2 : 1, events, FALSE, INFINITE);
  }
}
