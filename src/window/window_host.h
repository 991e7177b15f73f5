// The SDL window host: one window showing the picture at 70 Hz in real time, with the music on the audio device.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/headless_host.h"

// The window host, or nullptr with *error set and *exit_code (64 when no display can be opened).
std::unique_ptr<HeadlessHost> MakeWindowHost(const Options& options, std::string* error, int* exit_code);
