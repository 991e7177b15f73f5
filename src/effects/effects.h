// The effects of the show, one procedure each, in the order of the show.
#pragma once
#include <cstdint>

void ShowIntroPicture();
void DotCurve();
void ElasticCurve();
void FontScroller();
void ShadeBobs(int variant);
// Lowers every screen pixel under the bob's mask at offset by k; 0 turns into 255.
void StampBob(uint16_t offset, uint8_t k);
void PlasmaCloud();
void SineWobble();
void EndAnimation();

// The effects' own state as at program start, each effect's procedure in its own file (part of the machine's
// reset, so that a second run in one process starts as the first did).
void ResetEffects();
void ResetCurveLoop();
void ResetFontScroller();
void ResetIntroPicture();
void ResetPlasmaCloud();
void ResetShadeBobs();
