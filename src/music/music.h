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

// Prepares the player once; from then on an exit from anywhere stops the music first.
void MusicInit();
// The volumes of module channels 1 to 4 for the next MusicPlay; the low byte v scales each note by v / 256.
void MusicSetVolumes(uint16_t channel1, uint16_t channel2, uint16_t channel3, uint16_t channel4);
// Loads the module file into memory reserved from the machine and plays it on the host's sound output at `rate`
// Hz (kept within 4000..49170). skip_volume_slides 1 leaves out the module's volume slides; end_mode 4 starts the
// song again at its end, any other value plays it once, then silence. `status` gets a MusicStatusWord.
void MusicPlay(uint16_t& status, uint16_t device, uint16_t rate, uint16_t skip_volume_slides,
               uint16_t end_mode, const std::string& file_name);
// Stops the sound output, then the player, and gives the module's memory back; nothing when idle.
void MusicStop();
// MusicStop, and the player's settings as at program start (part of the machine's reset).
void MusicReset();
// True between a MusicPlay with status 0 and MusicStop (for the hosts and tests).
bool MusicPlaying();
