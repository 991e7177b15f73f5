// The show from the start screen to the end screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "effects/sequencer_calls.h"

extern char MusicAnswer;
extern char SpeedAnswer;
extern uint16_t MixRate;
extern uint16_t MusicStatus;
extern std::string MusicFileName;

// The whole run: start-up, start screen, the sequence, the end screen. Returns normally at the end (exit code 0);
// every other way out goes through EndProgram.
void RunDemo();

// The parts of the show in their order, named as their steps are (ShowStep): the start screen, each part that
// RunDemo runs, the end screen. The fade-out after a part belongs to the part.
extern const std::vector<std::string> kShowParts;
// The show's length in retraces on the default machine (486dx2) with the answers "y" and "6", to the end of the
// last fade: the measure of a recording's progress. (The golden frame logs hold it to the show.)
constexpr uint64_t kShowRetraces = 20588;

void StartModule(const std::string& file_name);

extern const char* const kBbsTelephoneNumber;
extern const std::string kScrollText1, kScrollText2, kScrollText3;
