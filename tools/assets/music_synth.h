// The instruments of the two modules, synthesized as signed 8-bit samples: drums from seeded noise and swept
// sines, tones from band-limited cycles whose loops hold whole cycles, so they repeat without a click.
//
// Tuning: a tone sample sounds at its written pitch when played at the period of its note in the Amiga table.
// The cycle length fixes the octave; at C-2 (8363 Hz of sample data a second) a 32-byte cycle sounds C4 and
// a 128-byte one C2. Drums are made for C-3 (16726 Hz).
#pragma once
#include <cstdint>

#include "music_mod.h"

ModSample KickDrum();
ModSample SnareDrum();
ModSample ClosedHat();
ModSample OpenHat();
ModSample CrashCymbal();  // a crash over a kick, so a downbeat needs one channel

// Plucked bass: a saw whose filter closes over the first cycles, then one mellow looped cycle.
// 128-byte cycle: C-1 sounds C1.
ModSample PluckBass();

// Lead with a pulse whose width sweeps through its loop. 32-byte cycle: C-2 sounds C4.
ModSample PulseLead();

// Lead of two saws a few cents apart, for slow melodies. 32-byte cycle: C-2 sounds C4.
ModSample ChorusLead();

// Bright square for tracker arpeggios, one looped cycle. 32-byte cycle: C-2 sounds C4.
ModSample SquareVoice();

// A soft triad on one root (root, third, fifth in just intonation and the octave, each doubled a little
// apart), looped. Root: C-2 sounds C3.
ModSample ChordPad(bool minor);

// A struck bell with inharmonic partials that ring out; not looped. C-3 sounds C5.
ModSample Bell();
