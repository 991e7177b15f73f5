// The frame loop shared by the dot curve and the elastic dot curve: 1800 dots drawn into the two pages of the
// unchained four-plane view, flipped at the vertical retrace, each page erasing only the dots it drew itself two
// page draws before.
#pragma once
#include <cstdint>

constexpr int kCurveDots = 1800;

// Entries 1 to 1800 (entry 0 is not used): the column of dot j, and the row plus one read with a sliding index.
extern int16_t CurveX[kCurveDots + 1];
extern int16_t CurveY[kCurveDots + 1];
// Per page, entries 1 to 1800: the pixel offset (row * 320 + column) at which dot j was last plotted there. Kept
// from one curve effect to the next.
extern uint16_t DrawnOffsets[2][kCurveDots + 1];
// The CurveY entry of dot 1 in the next page draw (1 to 1800), and the double frames completed.
extern uint16_t CurvePhase;
extern uint16_t CurveFrames;

// Flips and draws pages until a key is waiting after a double frame, or for 301 double frames. The CurveY index
// of dot 1 moves on by phase_step per page draw.
void PlayCurve(uint16_t phase_step);
