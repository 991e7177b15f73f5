// The name of the sequence step that runs now, for the frame log ("StartScreen", "DotCurve", ...).
#pragma once

extern const char* ShowStep;
