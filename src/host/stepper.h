// The show one retrace at a time, for a host that owns the frame loop (a libretro frontend calls the core once
// per frame). The show runs as RunShow runs it, on a thread of its own: at the end of each retrace it hands
// control back to the caller of Step and waits there until the next Step. Exactly one of the two threads runs at
// any moment, so the show's state needs no locks: between two steps the caller may touch it (press a key, read
// what the host kept of the retrace).
#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/headless_host.h"

// The exit code of a show stopped between two retraces: as the stop signal SIGTERM would end it.
constexpr int kExitStepperStopped = 128 + 15;

class Stepper {
 public:
  // Takes the show on host (its machine reset, its outputs open) from program start; nothing runs until Step.
  explicit Stepper(HeadlessHost& host);
  // Stop.
  ~Stepper();
  Stepper(const Stepper&) = delete;
  Stepper& operator=(const Stepper&) = delete;

  // Runs the show to the end of its next retrace (the host has seen it). False when the program has ended
  // instead; ExitCode then says how.
  bool Step();
  // Ends the show where it waits: it leaves its retrace as at a stop signal (no AfterEnd), the host finishes
  // its outputs and the show's thread ends. Does nothing after the end.
  void Stop();
  bool Ended() const { return ended_; }
  int ExitCode() const { return exit_code_; }

 private:
  void RunShow();
  static void Retrace(uint64_t retrace);
  // On the show's thread: hands control to the caller and waits for the next step (or the stop).
  void Yield();

  HeadlessHost& host_;
  std::mutex mutex_;
  std::condition_variable turn_;
  bool show_turn_ = false;  // whose turn it is: the show's thread or the caller's
  bool stopping_ = false;
  bool ended_ = false;
  int exit_code_ = 0;
  std::thread show_;
};
