// The show one retrace at a time, for a host that owns the frame loop (a libretro frontend calls the core once
// per frame). The show runs as RunShow runs it, on a stack of its own in the caller's thread (os/coroutine.h):
// Step switches to it, and at the end of each retrace it switches back. Only one of the two runs at any moment,
// so the show's state needs no locks: between two steps the caller may touch it (press a key, read what the host
// kept of the retrace).
#pragma once
#include <cstdint>
#include <exception>

#include "host/headless_host.h"
#include "os/coroutine.h"

// The exit code of a show stopped between two retraces: as the stop signal SIGTERM would end it.
constexpr int kExitStepperStopped = 128 + 15;
// The exit code of a show that an exception (not the program's end) left: an internal error (EX_SOFTWARE).
constexpr int kExitStepperFailed = 70;

class Stepper {
 public:
  // Takes the show on host (its machine reset, its outputs open) from program start; nothing runs until Step.
  // One show at a time, as there is one machine, stepped and stopped from one thread.
  explicit Stepper(HeadlessHost& host);
  // Stop.
  ~Stepper();
  Stepper(const Stepper&) = delete;
  Stepper& operator=(const Stepper&) = delete;

  // Runs the show to the end of its next retrace (the host has seen it). False when the program has ended
  // instead; ExitCode then says how. An exception that the show lets out (as RunShow would) ends it and comes
  // out of Step, on the caller's stack.
  bool Step();
  // Ends the show where it waits: it leaves its retrace as at a stop signal (no AfterEnd), its stack unwinds and
  // the host finishes its outputs. Does nothing after the end.
  void Stop();
  bool Ended() const { return ended_; }
  int ExitCode() const { return exit_code_; }

 private:
  // The show's stack. Its deepest path (a part's loop, with the music mixed and a frame dumped at a retrace) takes
  // 28 KiB under AddressSanitizer; the rest is room for a host whose work at a retrace goes deeper.
  static constexpr size_t kStackBytes = 1 << 20;

  static void RunShow(void* stepper) noexcept;
  static void Retrace(uint64_t retrace);

  HeadlessHost& host_;
  OsCoroutine show_;
  bool started_ = false;
  bool stopping_ = false;
  bool ended_ = false;
  int exit_code_ = 0;
  std::exception_ptr failure_;  // what the show let out, until Step throws it
};
