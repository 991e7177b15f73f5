/*
 * Show checks neither the terminal nor the time, so callers ask Due first; on_screen_ then tells
 * Clear whether there is a line to erase.
 */
#include "record/progress_line.h"

#include <cstdio>

#include "platform/clock.h"

bool ProgressLine::Due() {
  const auto now = std::chrono::steady_clock::now();
  if (!on_terminal_ || now - shown_ < std::chrono::milliseconds(200)) return false;
  // Only a true answer restarts the 200 ms.
  shown_ = now;
  return true;
}

void ProgressLine::Show(std::chrono::steady_clock::time_point started, uint64_t retrace, uint64_t last,
                        uint64_t frames, double bytes) {
  const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double show_s = static_cast<double>(retrace) / kRetracesPerSecond;
  // Assumes the speed so far holds: retrace 1400 of 7000 after 10 s leaves 5600 / 1400 * 10 = 40
  // s. Needs retrace above zero and last no smaller, as the subtraction is unsigned.
  const double left_s = static_cast<double>(last - retrace) / static_cast<double>(retrace) * wall_s;
  // Rounding before the split into minutes and seconds makes 59.6 s read 1:00, not 0:60.
  std::fprintf(stderr, "\rskyward: recording %3llu%%, %llu frames, %.1f MB, %d:%02d left, %.1fx real time\033[K",
               static_cast<unsigned long long>(100 * retrace / last), static_cast<unsigned long long>(frames),
               bytes / 1e6, static_cast<int>(left_s + 0.5) / 60, static_cast<int>(left_s + 0.5) % 60,
               wall_s > 0 ? show_s / wall_s : 0.0);
  on_screen_ = true;
}

void ProgressLine::Clear() {
  if (on_screen_) std::fputs("\r\033[K", stderr);
  on_screen_ = false;
}
