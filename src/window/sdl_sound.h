// The music on the computer's audio device: SDL pulls the sound from its own thread, and the callback pulls the
// player's mix (16-bit stereo at the mixing rate) through an SDL audio stream, which resamples it only where the
// device plays at a rate of its own.
#pragma once
#include <SDL.h>

#include <atomic>
#include <cstdint>

#include "platform/sound.h"

class SdlSound {
 public:
  SdlSound() = default;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;
  ~SdlSound() { Stop(); }

  // Opens the default output and starts pulling from mixer. False when no audio device can be opened.
  bool Start(uint32_t mix_rate_hz, SoundMixer mixer);
  // Closes the device; SDL waits for a running callback, so the mixer is never called after this returns.
  void Stop();
  // Holds the device (the mixer is not called) or lets it go on.
  void Pause(bool paused);
  // Silence on the device while the music goes on.
  void SetMuted(bool muted) { muted_ = muted; }
  bool Muted() const { return muted_; }
  // Callbacks that found fewer samples ready than the device asked for.
  uint64_t Underruns() const { return underruns_; }

 private:
  static void Callback(void* self, Uint8* out, int bytes);

  SDL_AudioDeviceID device_ = 0;
  SDL_AudioStream* stream_ = nullptr;
  SoundMixer mixer_ = nullptr;
  std::atomic<bool> muted_{false};
  std::atomic<uint64_t> underruns_{0};
};
