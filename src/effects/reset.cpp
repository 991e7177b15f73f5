/*
 * Runs five effects' reset functions; SineWobble keeps its state in locals.
 */
#include "effects/effects.h"

void ResetEffects() {
  ResetCurveLoop();
  ResetFontScroller();
  ResetIntroPicture();
  ResetPlasmaCloud();
  ResetShadeBobs();
}
