#include "effects/effects.h"

#include "display/vga.h"

void SineWobble() { SetGraphicsMode(); }
