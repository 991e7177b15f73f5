#include "host/stepper.h"

#include <utility>

#include "display/frame_record.h"
#include "host/program.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/program_end.h"

namespace {
Stepper* stepping = nullptr;  // the stepper whose show runs
}

Stepper::Stepper(HeadlessHost& host) : host_(host), show_(RunShow, this, kStackBytes) {
  stepping = this;
  // The display's retrace, then back to the caller: the host has seen the retrace when Step returns.
  SetRetraceHandler(Retrace);
}

Stepper::~Stepper() { Stop(); }

void Stepper::RunShow(void* stepper) noexcept {
  Stepper& self = *static_cast<Stepper*>(stepper);
  try {
    self.exit_code_ = ::RunShow(self.host_);
  } catch (...) {
    self.failure_ = std::current_exception();
    self.exit_code_ = kExitStepperFailed;
    // The show's end did not run: the machine lets go of the host, which may be gone before its next reset.
    SetHost(nullptr);
  }
  SetRetraceHandler(DisplayRetrace);
  self.ended_ = true;
}

void Stepper::Retrace(uint64_t retrace) {
  DisplayRetrace(retrace);
  Stepper& self = *stepping;
  // Once stopped, the program's end (the music stopped, the console's last row) runs through to the end.
  if (self.stopping_) return;
  self.show_.Suspend();
  if (self.stopping_) EndProgram(kExitStepperStopped);
}

bool Stepper::Step() {
  if (ended_) return false;
  show_.Resume();
  started_ = true;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return !ended_;
}

void Stepper::Stop() {
  if (!ended_) {
    stopping_ = true;
    if (started_) {
      show_.Resume();  // the show leaves its wait by ProgramEnd and unwinds to its end
    } else {
      SetRetraceHandler(DisplayRetrace);
      exit_code_ = kExitStepperStopped;
      ended_ = true;
    }
  }
  if (stepping == this) stepping = nullptr;
}
