// The music as one track of stereo frames cut at the retraces, for the hosts that hand it on frame by frame (the
// recorder, the libretro core): frame r of the video (r = 0 is retrace 1) carries the sound of virtual time
// r/70 s to (r + 1)/70 s, each position computed from the start, so the track never drifts from the picture.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/sound.h"

// Stereo frames of the track before video frame video_frame, and before the clock's moment clock_ns.
uint64_t AudioFramesAtVideoFrame(uint32_t rate, uint64_t video_frame);
uint64_t AudioFramesAtClock(uint32_t rate, uint64_t clock_ns);

// The track at a rate: silence while no module plays, the player's mix while one does. The rate is silent_rate
// until the first module starts, then the player's mixing rate; a silent_rate of 0 holds the silence back until
// the rate is known and writes it at that rate, for a file that has one rate (the recorder's).
class SoundTrack {
 public:
  explicit SoundTrack(uint32_t silent_rate) : rate_(silent_rate) {}
  // The host's StartSound and StopSound, at the clock's moment. False when a module starts at another rate than
  // the one before it (the track has one mixing rate).
  bool Start(uint32_t mix_rate_hz, SoundMixer mixer);
  void Stop();
  // A track of a run seen from a retrace on: it begins with the sound of that retrace's video frame; and where
  // the music had chosen its rate before then, it goes on at that rate, with the mixer of the module that plays
  // then (nullptr: none plays), the player standing where the whole run has it.
  void BeginAt(uint64_t retrace);
  void Resume(uint32_t mix_rate_hz, SoundMixer mixer);
  // The track up to the video frame of this retrace (the recorder's cut: the frame before it).
  void UntilRetrace(uint64_t retrace);
  // The track up to total stereo frames; a track whose silence waits for its rate takes rate first.
  void UntilAudioFrames(uint64_t total, uint32_t rate);
  // The samples made and not yet handed on: the host takes them (and clears the vector).
  std::vector<int16_t>& Samples() { return samples_; }
  uint32_t Rate() const { return rate_; }

 private:
  void WriteUntil(uint64_t total);
  void ChooseRate(uint32_t rate);

  uint32_t rate_;
  bool chosen_ = false;
  uint64_t frames_ = 0;  // stereo frames of the track so far
  uint64_t video_frames_ = 0;
  uint64_t begin_ = 0;   // the video frame of the track's beginning
  SoundMixer mixer_ = nullptr;
  std::vector<int16_t> samples_;
};
