// Real time, for the hosts that show the show as it runs (the window, the web page): retrace r is due when the
// monotonic clock reaches origin + r / 70 s. The origin is the moment the show starts, moved on by every pause
// and by whatever else holds the show's time (the audio device's opening and closing, during which the show
// waits, as a DOS player's set-up did), so the pace is held against absolute times and never drifts. A show that
// is more than kGiveUpNs behind (the process was stopped, the page's tab hidden) gives the lost time up. Which
// pictures a late show leaves out is the host's loop's to say (host/real_time_host.h).
#pragma once
#include <cstdint>

class RealTimePacer {
 public:
  static constexpr int64_t kGiveUpNs = 250'000'000;

  // The show's time show_ns is now: the show starts (0), or goes on from a place it jumped to.
  void StartAt(uint64_t show_ns, int64_t now_ns) { origin_ns_ = now_ns - static_cast<int64_t>(show_ns); }
  // The show's time stood still for held_ns (a pause): every later retrace is due that much later.
  void Hold(int64_t held_ns) { origin_ns_ += held_ns; }
  // When the retrace at show time show_ns is due, at real time now_ns; more than kGiveUpNs behind, the time
  // lost is given up first and the retrace is due now.
  int64_t Due(uint64_t show_ns, int64_t now_ns);
  // The real time given up so far because the show was too far behind, and the presentations (one a retrace)
  // that this time would have held.
  int64_t GivenUpNs() const { return given_up_ns_; }
  uint64_t GivenUpPresentations() const { return given_up_presentations_; }

 private:
  int64_t origin_ns_ = 0;
  int64_t given_up_ns_ = 0;
  uint64_t given_up_presentations_ = 0;
};
