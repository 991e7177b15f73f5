// The show from the start screen to the end screen.
#pragma once
#include <cstdint>
#include <string>

#include "effects/sequencer_calls.h"

extern char MusicAnswer;
extern char SpeedAnswer;
extern uint16_t MixRate;
extern uint16_t MusicStatus;
extern std::string MusicFileName;

// The whole run: start-up, start screen, the sequence, the end screen. Returns normally at the end (exit code 0);
// every other way out goes through EndProgram.
void RunDemo();

void StartModule(const std::string& file_name);

extern const char* const kBbsTelephoneNumber;
extern const std::string kScrollText1, kScrollText2, kScrollText3;
