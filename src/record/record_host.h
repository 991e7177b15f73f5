// The recorder: runs the show without a window and writes every retrace and the music into a video file.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/headless_host.h"

std::unique_ptr<HeadlessHost> MakeRecordHost(const Options& options, std::string* error, int* exit_code);
