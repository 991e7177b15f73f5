// Arbitrary bytes as skyward.001 and skyward.002, read by the effects that load them, on the headless host with
// the machine of no cost. An input is one byte that picks the part (0 intro picture, 1 font scroller, 2 the five
// shade-bob variants in their order, 3 sine wobble, 4 end animation; taken modulo 5), four bytes with the length
// of skyward.001 (little-endian), then skyward.001, then skyward.002 (the rest). Each effect finds a key waiting
// at its start, so it ends at its first key test (the intro picture tests none and runs its course), and the
// keyboard is flushed after it as in the show. The show's fade after each part is left out: it starts from the
// DAC, which holds 6-bit values whatever the files held.
//
// Whatever the bytes, every effect must return: the files are there, so no read fails, and a file that ends
// early is no error. A run that ends the program, or keeps memory of the machine, is a finding.
#include <cstdint>
#include <string>

#include "effects/effects.h"
#include "fuzz_files.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/program_end.h"
#include "sequencer/demo.h"
#include "sequencer/machine_reset.h"

namespace {

std::string folder;

// The headless host as far as the effects can tell: no keys to come, no console mirror, no sound.
class SilentHost : public Host {
 public:
  void OnRetrace(const FrameRecord& /*frame*/) override {}
  void WaitForKey() override { EndProgram(64); }
  void ConsoleLine(const std::string& /*line*/) override {}
  bool StartSound(uint32_t /*mix_rate_hz*/, SoundMixer /*mixer*/) override { return false; }
  void StopSound() override {}
};

template <typename Effect>
void RunPart(Effect effect) {
  PushKey('x', 0x2D);
  effect();
  FlushKeyboard();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  folder = MakeFuzzFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return -1;  // not an input of this layout: not added to the corpus
  const int part = data[0] % 5;
  uint32_t paths_size = uint32_t{data[1]} | uint32_t{data[2]} << 8 | uint32_t{data[3]} << 16 | uint32_t{data[4]} << 24;
  data += 5;
  size -= 5;
  if (paths_size > size) paths_size = static_cast<uint32_t>(size);
  WriteFuzzFile(folder + "/skyward.001", data, paths_size);
  WriteFuzzFile(folder + "/skyward.002", data + paths_size, size - paths_size);

  MachineSetup setup;
  setup.machine = "unlimited";
  setup.data_folder = folder;
  setup.dos_prompt = false;
  ResetMachine(setup);
  SilentHost host;
  SetHost(&host);
  const uint32_t free_paragraphs = FreeParagraphs();
  try {
    switch (part) {
      case 0: RunPart(ShowIntroPicture); break;
      case 1:
        ScrollText = kScrollText1;
        RunPart(FontScroller);
        break;
      case 2:
        for (int variant = 1; variant <= 5; ++variant) RunPart([variant] { ShadeBobs(variant); });
        break;
      case 3: RunPart(SineWobble); break;
      default: RunPart(EndAnimation); break;
    }
  } catch (const ProgramEnd&) {
    __builtin_trap();  // the files are there: nothing may end the program
  }
  SetHost(nullptr);
  if (FreeParagraphs() != free_paragraphs) __builtin_trap();
  return 0;
}
