// The effects of the show, one procedure each, in the order of the show.
#pragma once
#include <cstdint>

void ShowIntroPicture();
void DotCurve();
void ElasticCurve();
void FontScroller();
void ShadeBobs(int variant);
void PlasmaCloud();
void SineWobble();
void EndAnimation();
