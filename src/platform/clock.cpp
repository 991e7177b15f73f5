#include "clock.h"


uint64_t ClockNs = 0;
uint64_t NextRetrace = 1;
uint64_t NextRetraceNs = RetraceTimeNs(1);

namespace {
uint64_t last_wait_retrace = 0;  // the retrace in which the last wait ended
RetraceHandler retrace_handler = nullptr;
}  // namespace

void SetRetraceHandler(RetraceHandler handler) { retrace_handler = handler; }

void PassRetraces() {
  while (NextRetraceNs <= ClockNs) {
    const uint64_t retrace = NextRetrace;
    ++NextRetrace;
    NextRetraceNs = RetraceTimeNs(NextRetrace);
    if (retrace_handler) retrace_handler(retrace);
  }
}

uint32_t UnitsBeforeRetrace(uint64_t unit_ns, uint32_t limit) {
  if (unit_ns == 0) return limit;
  const uint64_t room = NextRetraceNs - ClockNs;  // the clock is always before the next retrace
  const uint64_t units = (room + unit_ns - 1) / unit_ns;
  return units >= limit ? limit : static_cast<uint32_t>(units);
}

void ClockRetraceWait() {
  // The retrace at or after the clock that no earlier wait ended in.
  uint64_t target = NextRetrace;
  if (NextRetrace >= 2 && RetraceTimeNs(NextRetrace - 1) == ClockNs) target = NextRetrace - 1;
  if (target <= last_wait_retrace) target = last_wait_retrace + 1;
  last_wait_retrace = target;
  const uint64_t target_ns = RetraceTimeNs(target);
  if (target_ns > ClockNs) {
    ClockNs = target_ns;
    PassRetraces();
  }
}

void IdleToNextRetrace() {
  ClockNs = NextRetraceNs;
  PassRetraces();
}

void DelayMs(uint32_t ms) {
  ClockNs += static_cast<uint64_t>(ms) * 1'000'000ull;
  PassRetraces();
}

void ResetClock() {
  ClockNs = 0;
  NextRetrace = 1;
  NextRetraceNs = RetraceTimeNs(1);
  last_wait_retrace = 0;
}
