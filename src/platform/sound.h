// The sound output: where the music player's mix goes.
//
// The player mixes 16-bit signed stereo at the mixing rate, and the host takes it at that rate: the window host
// plays it on the audio device (opened at that rate), the recorder writes it to the video file, the web page
// hands it to the browser's audio, the headless host has no output.
#pragma once
#include <cstdint>

// Fills frames stereo frames (2 * frames samples) of the mix. Called from the host's audio thread, or on the main
// thread by the recorder.
using SoundMixer = void (*)(int16_t* stereo, int frames);

// Starts the output at mix_rate_hz, pulling the mix from mixer. False when there is no output device.
bool SoundStart(uint32_t mix_rate_hz, SoundMixer mixer);
// Stops the output; after it returns, the mixer is not called again. Does nothing when none runs.
void SoundStop();
