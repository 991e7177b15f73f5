#include "host/sound_track.h"

#include <cstddef>

#include "platform/clock.h"

// The video's time 0 is retrace 1, the first frame; the sound at video time t is the sound of virtual time
// t + 1/70 s, so a frame and the mix of its moment lie at the same place in the track.
uint64_t AudioFramesAtVideoFrame(uint32_t rate, uint64_t video_frame) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(rate) * video_frame / kRetracesPerSecond);
}
uint64_t AudioFramesAtClock(uint32_t rate, uint64_t clock_ns) {
  const unsigned __int128 seventieths = static_cast<unsigned __int128>(clock_ns) * kRetracesPerSecond;
  if (seventieths <= 1'000'000'000u) return 0;
  return static_cast<uint64_t>(rate * (seventieths - 1'000'000'000u) / (kRetracesPerSecond * 1'000'000'000u));
}

void SoundTrack::ChooseRate(uint32_t rate) {
  if (chosen_) return;
  // The silence so far stays at the rate it was made at, and the track goes on at the mixing rate from the same
  // video frame; a silence held back is written at the mixing rate from the track's beginning.
  const uint64_t from = rate_ == 0 ? begin_ : video_frames_;
  chosen_ = true;
  rate_ = rate;
  frames_ = AudioFramesAtVideoFrame(rate_, from);
}

bool SoundTrack::Start(uint32_t mix_rate_hz, SoundMixer mixer) {
  if (chosen_ && mix_rate_hz != rate_) return false;
  ChooseRate(mix_rate_hz);
  WriteUntil(AudioFramesAtClock(rate_, ClockNs));  // silence up to this moment
  mixer_ = mixer;
  return true;
}

void SoundTrack::Stop() {
  if (!mixer_) return;
  WriteUntil(AudioFramesAtClock(rate_, ClockNs));  // the mix up to this moment, while the player is still there
  mixer_ = nullptr;
}

void SoundTrack::BeginAt(uint64_t retrace) {
  begin_ = video_frames_ = retrace - 1;
  frames_ = AudioFramesAtVideoFrame(rate_, video_frames_);
}

void SoundTrack::UntilAudioFrames(uint64_t total, uint32_t rate) {
  ChooseRate(rate);
  WriteUntil(total);
}

void SoundTrack::Resume(uint32_t mix_rate_hz, SoundMixer mixer) {
  chosen_ = true;
  rate_ = mix_rate_hz;
  frames_ = AudioFramesAtVideoFrame(rate_, video_frames_);
  mixer_ = mixer;
}

void SoundTrack::UntilRetrace(uint64_t retrace) {
  video_frames_ = retrace - 1;
  WriteUntil(AudioFramesAtVideoFrame(rate_, video_frames_));
}

void SoundTrack::WriteUntil(uint64_t total) {
  if (total <= frames_) return;
  const size_t done = samples_.size();
  samples_.resize(done + 2 * (total - frames_));
  if (mixer_) {
    // The player mixes at most an int's worth of frames at a time.
    int16_t* at = samples_.data() + done;
    for (uint64_t left = total - frames_; left > 0;) {
      const int count = static_cast<int>(left < (1u << 20) ? left : (1u << 20));
      mixer_(at, count);
      at += 2 * count;
      left -= static_cast<uint64_t>(count);
    }
  }  // silence: resize wrote zeros
  frames_ = total;
}
