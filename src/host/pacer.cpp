/*
 * Maps show time onto the real clock; lateness beyond the limit moves the origin, so later
 * retraces keep their spacing from now.
 */
#include "host/pacer.h"

#include "platform/clock.h"

int64_t RealTimePacer::Due(uint64_t show_ns, int64_t now_ns) {
  const int64_t due_ns = origin_ns_ + static_cast<int64_t>(show_ns);
  if (now_ns - due_ns <= kGiveUpNs) return due_ns;
  given_up_ns_ += now_ns - due_ns;
  given_up_presentations_ += static_cast<uint64_t>((now_ns - due_ns) / static_cast<int64_t>(RetraceTimeNs(1)));
  origin_ns_ += now_ns - due_ns;
  return now_ns;
}
