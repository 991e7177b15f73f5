#include "host/stepper.h"

#include "display/frame_record.h"
#include "host/program.h"
#include "platform/clock.h"
#include "platform/program_end.h"

// A thread handoff rather than a coroutine: standard C++ has no stackful coroutine, the show's waits sit deep in
// its procedures (a fade's loop, a key wait), and threads work alike on Linux, with mingw-w64 and under the
// sanitizers, where switching stacks by hand (ucontext) is not portable and confuses AddressSanitizer.

namespace {
Stepper* stepping = nullptr;  // the stepper whose show runs; one show at a time, as there is one machine
}

Stepper::Stepper(HeadlessHost& host) : host_(host) {
  stepping = this;
  // The display's retrace, then the handoff: the host has seen the retrace when the caller gets control back.
  SetRetraceHandler(Retrace);
  show_ = std::thread(&Stepper::RunShow, this);
}

Stepper::~Stepper() { Stop(); }

void Stepper::Retrace(uint64_t retrace) {
  DisplayRetrace(retrace);
  stepping->Yield();
}

void Stepper::RunShow() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    turn_.wait(lock, [this] { return show_turn_; });
    if (stopping_) {
      exit_code_ = kExitStepperStopped;
      ended_ = true;
      show_turn_ = false;
      turn_.notify_all();
      return;
    }
  }
  const int exit_code = ::RunShow(host_);
  SetRetraceHandler(DisplayRetrace);
  std::lock_guard<std::mutex> lock(mutex_);
  exit_code_ = exit_code;
  ended_ = true;
  show_turn_ = false;
  turn_.notify_all();
}

void Stepper::Yield() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Once stopped, the program's end (the music stopped, the console's last row) runs through without handoff.
  if (stopping_) return;
  show_turn_ = false;
  turn_.notify_all();
  turn_.wait(lock, [this] { return show_turn_; });
  if (stopping_) EndProgram(kExitStepperStopped);
}

bool Stepper::Step() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (ended_) return false;
  show_turn_ = true;
  turn_.notify_all();
  turn_.wait(lock, [this] { return !show_turn_; });
  return !ended_;
}

void Stepper::Stop() {
  if (show_.joinable()) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!ended_) {
        stopping_ = true;
        show_turn_ = true;
        turn_.notify_all();
        turn_.wait(lock, [this] { return ended_; });
      }
    }
    show_.join();
  }
  if (stepping == this) stepping = nullptr;
}
