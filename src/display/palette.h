// The palette services shared by the sequencer and the effects: uploads split around retrace waits, and the
// fades that move the colour table one unit per component and pass.
#pragma once
#include <array>
#include <cstdint>

using Palette = std::array<uint8_t, 768>;  // 256 colours of red, green, blue, 0..63 each

extern Palette CurrentPalette;
extern Palette TargetPalette;

// WaitRetrace, then colours 0 .. min(count, split) - 1; if count > split, WaitRetrace again and colours
// split .. count - 1, continuing at the DAC's write index.
void UploadPalette(const Palette& palette, int count, int split);
// Steps CurrentPalette toward TargetPalette, one pass (two retraces) per unit, until they are equal.
void FadeToTarget();
// Reads the DAC into CurrentPalette and fades it to black.
void FadeOut();
