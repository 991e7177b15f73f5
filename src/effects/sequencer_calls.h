// What the effects take from the sequencer, which defines both: the text of the next scroller run and the
// out-of-memory stop that every effect shares.
#pragma once
#include <string>

extern std::string ScrollText;  // at most 255 characters

// Text mode, "Hey guy! Not enuff free memory 2 run diz Demo...", music stopped, exit code 0.
[[noreturn]] void AbortOutOfMemory();
