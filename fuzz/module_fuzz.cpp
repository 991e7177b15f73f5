// Arbitrary bytes as a module for the music layer: MusicPlay as the sequencer calls it, on a host whose sound
// output accepts, then half a second of mix pulled as the audio thread would, then MusicStop. The mixing rate
// (one of the six of the speed menu), the volume-slide switch and the end mode follow from the input's size, so
// the input itself stays a plain module file.
//
// The status must be one of the player's words, and MusicStop must give back all memory of the machine.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "music/music.h"
#include "platform/host.h"
#include "platform/memory.h"
#include "sequencer/machine_reset.h"

namespace {

std::string folder;

// A sound output that takes every start and lets the test pull the mix.
class SoundHost : public Host {
 public:
  void OnRetrace(const FrameRecord& /*frame*/) override {}
  void WaitForKey() override {}
  void ConsoleLine(const std::string& /*line*/) override {}
  bool StartSound(uint32_t /*mix_rate_hz*/, SoundMixer mixer) override {
    mixer_ = mixer;
    return true;
  }
  void StopSound() override { mixer_ = nullptr; }
  SoundMixer mixer_ = nullptr;
};

constexpr uint16_t kMixRates[6] = {5000, 6000, 8000, 10000, 12000, 16000};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  folder = MakeFuzzFolder();
  MusicInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFuzzFile(folder + "/skyward.003", data, size);
  static SoundHost host;
  MachineSetup setup;
  setup.data_folder = folder;
  setup.dos_prompt = false;
  ResetMachine(setup);
  SetHost(&host);
  const uint32_t free_paragraphs = FreeParagraphs();

  const uint16_t rate = kMixRates[size % 6];
  const uint16_t skip_volume_slides = (size / 6) % 2;
  const uint16_t end_mode = (size / 12) % 2 ? 4 : 0;
  uint16_t status = 0xFFFF;
  MusicSetVolumes(255, 255, 255, 255);
  MusicPlay(status, kSoundBlasterDevice, rate, skip_volume_slides, end_mode, "skyward.003");
  if (status != kMusicPlays && status != kMusicFileFailed && status != kMusicOutOfMemory) __builtin_trap();
  if (status == kMusicPlays) {
    if (!host.mixer_ || !MusicPlaying()) __builtin_trap();
    std::vector<int16_t> mix(2 * 512);
    for (int pulled = 0; pulled < rate / 2; pulled += 512) host.mixer_(mix.data(), 512);
  }
  MusicStop();
  if (MusicPlaying() || host.mixer_ || FreeParagraphs() != free_paragraphs) __builtin_trap();
  SetHost(nullptr);
  return 0;
}
