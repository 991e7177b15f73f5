// Palette uploads and fades.
#include "display/palette.h"

#include <algorithm>

#include "display/vga.h"

Palette CurrentPalette{};
Palette TargetPalette{};

namespace {

// The word forms of the DAC ports: the first component rides on the index write to 3C8h, each further one is a
// word write to 3C9h whose high byte goes to 3CAh and is lost.
void WriteComponents(const Palette& palette, int first_colour, int end_colour, bool set_index) {
  int component = 3 * first_colour;
  const int end = 3 * end_colour;
  if (component >= end) return;
  if (set_index) {
    OutWord(0x3C8, static_cast<uint16_t>(first_colour | palette[component] << 8));
    ++component;
  }
  for (; component < end; ++component) {
    const uint8_t next = component + 1 < 768 ? palette[component + 1] : 0;
    OutWord(0x3C9, static_cast<uint16_t>(palette[component] | next << 8));
  }
}

}  // namespace

void UploadPalette(const Palette& palette, int count, int split) {
  WaitRetrace();
  WriteComponents(palette, 0, std::min(count, split), true);
  if (count > split) {
    WaitRetrace();
    WriteComponents(palette, split, count, false);
  }
}

void FadeToTarget() {
  for (;;) {
    for (int i = 0; i < 768; ++i) {
      if (CurrentPalette[i] > TargetPalette[i])
        --CurrentPalette[i];
      else if (CurrentPalette[i] < TargetPalette[i])
        ++CurrentPalette[i];
    }
    UploadPalette(CurrentPalette, 256, 126);
    if (CurrentPalette == TargetPalette) return;
  }
}

void FadeOut() {
  OutByte(0x3C7, 0);
  for (uint8_t& component : CurrentPalette) component = InByte(0x3C9);
  TargetPalette.fill(0);
  FadeToTarget();
}
