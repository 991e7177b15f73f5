// The base of the hosts that take the show one retrace at a time: the libretro core, which its frontend calls once
// a frame, and the recorder, which takes the frames as fast as its encoder does. The show runs on the Stepper;
// each StepFrame runs it to its next retrace and cuts the music there (host/sound_track.h), so that the sound of
// each frame is the mix of its moment and the track never drifts from the picture.
#pragma once
#include <cstdint>
#include <vector>

#include "host/headless_host.h"
#include "host/sound_track.h"

class FramedHost : public HeadlessHost {
 public:
  // The track's rate before the first module starts: silent_rate (0: the silence waits for the music's rate and
  // is written at it, for a file that has one rate).
  FramedHost(const Options& options, std::vector<ScriptedKey> keys, uint32_t silent_rate);
  ~FramedHost() override;
  // The run as fast as the frames come: every retrace in turn, to the show's end.
  int Run() override;
  // Runs the show to its next retrace, which the host's Frame has seen then; false when the show has ended.
  bool StepFrame();
  bool Ended() const;
  int ExitCode() const;
  SoundTrack& Track() { return track_; }

 protected:
  // The host's output of a seen retrace, the sound cut up to it.
  virtual void Frame(const FrameRecord& /*frame*/) {}
  void Present(const FrameRecord& frame) final;
  bool OpenSound(uint32_t mix_rate_hz, SoundMixer mixer) override;
  void CloseSound() override { track_.Stop(); }
  void ResumeSound(uint32_t mix_rate_hz, SoundMixer mixer) override;
  bool HearsSound() const override { return true; }
  // A module asks for another rate than the track's: it plays silent (the host may say so).
  virtual void OtherRate(uint32_t /*mix_rate_hz*/) {}

 private:
  void BeginTrack();

  SoundTrack track_;
  bool track_begun_ = false;
};
