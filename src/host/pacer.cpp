/*
 * Works out when each retrace is due and whether its picture is shown or skipped.
 */
#include "host/pacer.h"

#include "platform/clock.h"

namespace {
constexpr int64_t kFrameNs = 1'000'000'000 / kRetracesPerSecond;
}

RealTimePacer::Step RealTimePacer::At(uint64_t show_ns, int64_t now_ns) {
  int64_t due_ns = origin_ns_ + static_cast<int64_t>(show_ns);
  // Moving the origin by the whole lag makes this retrace due now and spares later ones the
  // catching up.
  if (now_ns - due_ns > kGiveUpNs) {
    given_up_ns_ += now_ns - due_ns;
    given_up_presentations_ += static_cast<uint64_t>((now_ns - due_ns) / kFrameNs);
    origin_ns_ += now_ns - due_ns;
    due_ns = now_ns;
  }
  // Up to one retrace late, about 14 ms, still counts as on time.
  const bool show = now_ns - due_ns <= kFrameNs || skipped_ >= kMostSkipped;
  skipped_ = show ? 0 : skipped_ + 1;
  return {due_ns, show};
}
