// The plasma cloud's building blocks: its palette, its random source, the midpoint subdivision and the
// palette rotation. PlasmaCloud (effects.h) runs them; they are declared here for the tests.
#pragma once
#include <cstdint>

#include "display/palette.h"

extern Palette CloudPalette;  // black, cyan up, cyan down, magenta up in entries 0..192
extern uint32_t RandomSeed;   // the state of the linear congruential generator

// RandomSeed from the time of day: second, hundredths, hour and minute, one byte each, high to low.
void SeedRandom();
// Advances RandomSeed and returns |s| / 2^31 of the new seed read as signed 32 bits: 0 up to 1 inclusive.
double RandomFraction();

// Sets the point (x, y) between the ends (xa, ya) and (xb, yb) to their mean, displaced at random by up to
// the edge's length either way; a point that is set already is left alone and draws no random number.
void SetEdgePoint(int16_t xa, int16_t ya, int16_t x, int16_t y, int16_t xb, int16_t yb);
// Fills the rectangle (x1, y1)-(x2, y2) by midpoint subdivision: edge points, the centre, then the quarters.
void Subdivide(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// Entry i (first..last) takes entry ((i + step) mod n) + first of the palette before the step; then the
// palette's colours 0..193 go to the DAC.
void RotatePalette(Palette& palette, int16_t first, int16_t last, int16_t step);
