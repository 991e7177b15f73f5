// The module player over libxmp: the module is read through the file service into memory reserved from the
// machine, libxmp mixes it at the chosen rate, and the host's sound output pulls the mix.
//
// Threads: between MusicPlay and MusicStop the host may call Mix from its audio thread, and nothing else touches
// the libxmp context then. MusicPlay prepares everything before SoundStart hands Mix to the host, and MusicStop
// calls SoundStop (after which Mix is not called again) before it takes the player down.
#include "music/music.h"

#include <xmp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "os/os.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/sound.h"

namespace {

constexpr int kChannelsWithVolume = 4;
constexpr uint16_t kLoopForever = 4;  // endMode: start again from the first position at the end
// The player's stereo separation in percent. Protracker pans its four channels hard left and right; 70 keeps
// the Amiga's left-right split but lets each side be heard a little on the other ear.
constexpr int kStereoSeparation = 70;
constexpr size_t kReadChunkBytes = 16384;

xmp_context Context = nullptr;
bool Playing = false;
bool SongEnded = false;  // endMode other than 4: the song has passed its last position, the rest is silence
bool LoopSong = false;
void* ModuleMemory = nullptr;  // the file's bytes in memory reserved from the machine
uint8_t ChannelVolume[kChannelsWithVolume] = {255, 255, 255, 255};

// The volume word's low byte v scales each note by v / 256; libxmp's channel volume is linear from 0 to 100.
// Rounded to the nearest step: 255 -> 100, 128 -> 50, 1 -> 0.
int LibxmpChannelVolume(uint8_t volume) { return (volume * 100 + 128) / 256; }

// xmp_start_player resets the mix settings and every channel volume, so they follow each start.
void ApplyPlayerSettings() {
  xmp_set_player(Context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
  xmp_set_player(Context, XMP_PLAYER_MIX, kStereoSeparation);
  for (int channel = 0; channel < kChannelsWithVolume; ++channel)
    xmp_channel_vol(Context, channel, LibxmpChannelVolume(ChannelVolume[channel]));
}

// libxmp has no switch to skip volume slides: take them out of the loaded events. A volume slide stops, a fine
// volume slide stops, and portamento or vibrato with a volume slide go on as plain portamento or vibrato.
void RemoveVolumeSlide(uint8_t& type, uint8_t& parameter) {
  const bool fine_slide = type == 0x0E && (parameter >> 4 == 0x0A || parameter >> 4 == 0x0B);
  if (type == 0x0A || fine_slide) {
    type = parameter = 0;
  } else if (type == 0x05 || type == 0x06) {
    type = type == 0x05 ? 0x03 : 0x04;
    parameter = 0;
  }
}

void RemoveVolumeSlides() {
  xmp_module_info info{};
  xmp_get_module_info(Context, &info);
  if (!info.mod) return;
  for (int track = 0; track < info.mod->trk; ++track) {
    xmp_track* events = info.mod->xxt[track];
    if (!events) continue;
    for (int row = 0; row < events->rows; ++row) {
      xmp_event& event = events->event[row];
      RemoveVolumeSlide(event.fxt, event.fxp);
      RemoveVolumeSlide(event.f2t, event.f2p);
    }
  }
}

// Reads the whole file through the file service. False when it cannot be opened or read; stops after
// limit + 1 bytes (more than the machine could hold), so the caller sees the file is too big.
bool ReadWholeFile(const std::string& file_name, size_t limit, std::vector<uint8_t>* bytes, int* error) {
  const int handle = FileOpen(file_name, error);
  if (handle < 0) return false;
  bool ok = true;
  while (bytes->size() <= limit) {
    const size_t done = bytes->size();
    bytes->resize(done + kReadChunkBytes);
    const int32_t got = FileRead(handle, bytes->data() + done, kReadChunkBytes, error);
    if (got < 0) ok = false;
    bytes->resize(done + static_cast<size_t>(std::max(got, 0)));
    if (got < static_cast<int32_t>(kReadChunkBytes)) break;
  }
  int close_error = 0;
  FileClose(handle, &close_error);
  return ok;
}

// A show that stays silent though music was asked for says why, in one line on standard error.
void TellNoMusic(const std::string& reason) { std::fprintf(stderr, "skyward: no music: %s\n", reason.c_str()); }

// The player and the module down, the memory back; for a start that failed half-way and for MusicStop.
void ReleasePlayer(bool player_started) {
  if (player_started) xmp_end_player(Context);
  xmp_release_module(Context);
  ReleaseParagraphs(ModuleMemory);
  ModuleMemory = nullptr;
}

// The host's sound output pulls the mix here (16-bit signed stereo at the mixing rate).
void Mix(int16_t* stereo, int frames) {
  const int bytes = frames * 2 * static_cast<int>(sizeof(int16_t));
  if (!SongEnded && xmp_play_buffer(Context, stereo, bytes, LoopSong ? 0 : 1) == 0) return;
  // Played once: after the last position the player is silent until MusicStop.
  SongEnded = true;
  std::memset(stereo, 0, static_cast<size_t>(bytes));
}

// At the process's end, or when a frontend unloads the libretro core that holds the player.
void StopAtExit() {
  MusicStop();
  xmp_free_context(Context);
  Context = nullptr;
}

}  // namespace

void MusicInit() {
  if (Context) return;
  Context = xmp_create_context();
  // Whichever way the program ends, the host's sound output stops before the process goes.
  std::atexit(StopAtExit);
}

void MusicReset() {
  MusicStop();
  SongEnded = false;
  LoopSong = false;
  for (uint8_t& volume : ChannelVolume) volume = 255;
}

void MusicSetVolumes(uint16_t channel1, uint16_t channel2, uint16_t channel3, uint16_t channel4) {
  const uint16_t volumes[kChannelsWithVolume] = {channel1, channel2, channel3, channel4};
  for (int channel = 0; channel < kChannelsWithVolume; ++channel)
    ChannelVolume[channel] = static_cast<uint8_t>(volumes[channel] & 0xFF);
}

void MusicPlay(uint16_t& status, uint16_t device, uint16_t rate, uint16_t skip_volume_slides, uint16_t end_mode,
               const std::string& file_name) {
  if (Playing) {
    status = kMusicAlreadyPlays;
    return;
  }
  if (device != kSoundBlasterDevice || !Context) {  // no such device, or no player to drive it
    status = kMusicNoDevice;
    return;
  }

  std::vector<uint8_t> bytes;
  const size_t free_bytes = size_t{FreeParagraphs()} * kParagraphBytes;
  int error = 0;
  if (!ReadWholeFile(file_name, free_bytes, &bytes, &error) || bytes.empty()) {
    TellNoMusic(file_name + (error ? " cannot be read (" + OsErrorText(error) + ")" : " is empty"));
    status = kMusicFileFailed;
    return;
  }
  if (bytes.size() > free_bytes) {
    status = kMusicOutOfMemory;
    return;
  }
  ModuleMemory = ReserveParagraphs(static_cast<uint32_t>((bytes.size() + kParagraphBytes - 1) / kParagraphBytes));
  if (!ModuleMemory) {
    status = kMusicOutOfMemory;
    return;
  }
  std::memcpy(ModuleMemory, bytes.data(), bytes.size());

  if (xmp_load_module_from_memory(Context, ModuleMemory, static_cast<long>(bytes.size())) != 0) {
    ReleaseParagraphs(ModuleMemory);
    ModuleMemory = nullptr;
    TellNoMusic(file_name + " is no module the player can play");
    status = kMusicFileFailed;
    return;
  }
  if (skip_volume_slides == 1) RemoveVolumeSlides();

  const int mix_rate = std::clamp(int{rate}, XMP_MIN_SRATE, XMP_MAX_SRATE);
  if (xmp_start_player(Context, mix_rate, 0) != 0) {
    ReleasePlayer(false);
    status = kMusicFileFailed;
    return;
  }
  ApplyPlayerSettings();
  LoopSong = end_mode == kLoopForever;
  SongEnded = false;

  if (!SoundStart(static_cast<uint32_t>(mix_rate), Mix)) {
    ReleasePlayer(true);
    status = kMusicNoDevice;
    return;
  }
  Playing = true;
  status = kMusicPlays;
}

void MusicStop() {
  if (!Playing) return;
  SoundStop();
  ReleasePlayer(true);
  Playing = false;
}

bool MusicPlaying() { return Playing; }
