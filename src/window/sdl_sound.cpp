#include "window/sdl_sound.h"

#include <cstring>

namespace {

constexpr int kMixChunkFrames = 128;  // the player's mix is pulled in pieces of this many stereo frames

// Frames of one callback: the largest power of two that lasts no longer than 1024 frames at 48 kHz (21 ms).
Uint16 CallbackFrames(uint32_t rate_hz) {
  Uint16 frames = 64;
  while (frames * 2ull * 48000 <= uint64_t{rate_hz} * 1024 && frames < 4096) frames *= 2;
  return frames;
}

}  // namespace

bool SdlSound::Start(uint32_t mix_rate_hz, SoundMixer mixer) {
  Stop();
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec wanted{};
  // The device is asked for the mixing rate itself, as the sound card plays it: a sound server resamples more
  // cheaply than an SDL audio stream, which is left to resample only where the device insists on its own rate.
  wanted.freq = static_cast<int>(mix_rate_hz);
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = CallbackFrames(mix_rate_hz);
  wanted.callback = Callback;
  wanted.userdata = this;
  SDL_AudioSpec have{};
  mixer_ = mixer;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0) return false;
  stream_ = SDL_NewAudioStream(AUDIO_S16SYS, 2, static_cast<int>(mix_rate_hz), have.format, have.channels, have.freq);
  if (!stream_) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlSound::Stop() {
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (stream_) SDL_FreeAudioStream(stream_);
  stream_ = nullptr;
}

void SdlSound::Pause(bool paused) {
  if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlSound::Callback(void* self_pointer, Uint8* out, int bytes) {
  auto* self = static_cast<SdlSound*>(self_pointer);
  int16_t mix[2 * kMixChunkFrames];
  while (SDL_AudioStreamAvailable(self->stream_) < bytes) {
    self->mixer_(mix, kMixChunkFrames);
    if (SDL_AudioStreamPut(self->stream_, mix, sizeof mix) != 0) break;
  }
  const int got = SDL_AudioStreamGet(self->stream_, out, bytes);
  const int filled = got > 0 ? got : 0;
  if (filled < bytes) {  // an underrun: the device plays silence where the music should be
    ++self->underruns_;
    std::memset(out + filled, 0, static_cast<size_t>(bytes - filled));
  }
  if (self->muted_) std::memset(out, 0, static_cast<size_t>(bytes));
}
