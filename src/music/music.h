// The module player as the sequencer drives it: four calls, a status word, background playback.
#pragma once
#include <cstdint>
#include <string>

enum MusicStatusWord : uint16_t {
  kMusicPlays = 0,
  kMusicFileFailed = 1,     // the file failed to open or read, or is not a module the player can load
  kMusicAlreadyPlays = 2,
  kMusicNoDevice = 3,       // no output device found: the show goes on silent
  kMusicOutOfMemory = 4,
};

constexpr uint16_t kSoundBlasterDevice = 7;

void MusicInit();
void MusicSetVolumes(uint16_t channel1, uint16_t channel2, uint16_t channel3, uint16_t channel4);
void MusicPlay(uint16_t& status, uint16_t device, uint16_t rate, uint16_t skip_volume_slides,
               uint16_t end_mode, const std::string& file_name);
void MusicStop();
// True between a MusicPlay with status 0 and MusicStop (for the hosts and tests).
bool MusicPlaying();
