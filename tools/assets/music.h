// The two modules of the show, composed by code as four-channel ProTracker "M.K." files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> ComposeFirstModule();   // skyward.003: from the dot curve to the third scroll text
std::vector<uint8_t> ComposeSecondModule();  // skyward.004: the end animation

// Renders one pass through the song (no loop) with libxmp as a 16-bit stereo WAV file at rate_hz.
// Returns false and sets *error when the module does not load or the file cannot be written.
bool RenderModuleWav(const std::vector<uint8_t>& module, const std::string& path, int rate_hz,
                     std::string* error);
