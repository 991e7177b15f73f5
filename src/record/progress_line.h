// The recording's progress line on standard error when that is a terminal: how far, the frames and megabytes
// written, the time left and the speed, rewritten in place on a line of its own. Whatever else goes to the
// terminal clears it first, so that text stands on lines of its own above it.
#pragma once
#include <chrono>
#include <cstdint>

class ProgressLine {
 public:
  explicit ProgressLine(bool on_terminal) : on_terminal_(on_terminal) {}
  bool on_terminal() const { return on_terminal_; }
  // Whether the line is due again: on a terminal, at most five times a second.
  bool Due();
  // The show at this retrace of the last one it runs towards, since started (the recording's start), with these
  // frames and bytes written.
  void Show(std::chrono::steady_clock::time_point started, uint64_t retrace, uint64_t last, uint64_t frames,
            double bytes);
  // Erases the line, if it is shown.
  void Clear();

 private:
  const bool on_terminal_;
  bool on_screen_ = false;
  std::chrono::steady_clock::time_point shown_;
};
