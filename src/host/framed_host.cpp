/*
 * Steps the show retrace by retrace, cutting the track before Frame takes each seen picture; sound
 * or picture, whichever comes first, sets the track's start.
 */
#include "host/framed_host.h"

#include "host/stepper.h"

FramedHost::FramedHost(const Options& options, std::vector<ScriptedKey> keys, uint32_t silent_rate)
    : HeadlessHost(options, std::move(keys)), track_(silent_rate) {}

// The base owns the stepper and is destroyed after track_, so the show must stop here, while
// CloseSound can still reach the track.
FramedHost::~FramedHost() { StopStepper(); }

int FramedHost::Run() {
  while (StepFrame()) {
  }
  return ExitCode();
}

bool FramedHost::StepFrame() {
  if (!stepper()) StartStepper();
  return stepper()->Step();
}

bool FramedHost::Ended() const { return stepper() && stepper()->Ended(); }
int FramedHost::ExitCode() const { return stepper() ? stepper()->ExitCode() : 0; }

void FramedHost::BeginTrack() {
  if (track_begun_) return;
  track_begun_ = true;
  // A run first seen at retrace 500 begins its track there; 0 or 1 needs no shift.
  if (FirstSeen() > 1) track_.BeginAt(FirstSeen());
}

void FramedHost::Present(const FrameRecord& frame) {
  BeginTrack();
  track_.UntilRetrace(frame.retrace);
  Frame(frame);
}

bool FramedHost::OpenSound(uint32_t mix_rate_hz, SoundMixer mixer) {
  BeginTrack();
  if (track_.Start(mix_rate_hz, mixer)) return true;
  OtherRate(mix_rate_hz);
  return false;
}

void FramedHost::ResumeSound(uint32_t mix_rate_hz, SoundMixer mixer) {
  BeginTrack();
  track_.Resume(mix_rate_hz, mixer);
}
