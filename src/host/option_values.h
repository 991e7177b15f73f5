// The options' values: each setter reads its option's value into the options and returns "" or the message for a
// bad value (OptionSpec::set).
#pragma once
#include <string>

#include "host/options.h"

std::string SetHeadless(const std::string& value, Options& options);
std::string SetKeys(const std::string& value, Options& options);
std::string SetDataFolder(const std::string& value, Options& options);
std::string SetMachine(const std::string& value, Options& options);
std::string SetMemory(const std::string& value, Options& options);
std::string SetTime(const std::string& value, Options& options);
std::string SetStartAt(const std::string& value, Options& options);
std::string SetFrameLog(const std::string& value, Options& options);
std::string SetDumpFrames(const std::string& value, Options& options);
std::string SetDumpDir(const std::string& value, Options& options);
std::string SetStats(const std::string& value, Options& options);
std::string SetRecord(const std::string& value, Options& options);
std::string SetRecordSize(const std::string& value, Options& options);
std::string SetRecordPreset(const std::string& value, Options& options);
std::string SetRecordRate(const std::string& value, Options& options);
std::string SetRecordFrom(const std::string& value, Options& options);
std::string SetRecordTo(const std::string& value, Options& options);
std::string SetFullscreen(const std::string& value, Options& options);
std::string SetWindow(const std::string& value, Options& options);
std::string SetIntegerScale(const std::string& value, Options& options);

// What needs another option: --dump-frames and --dump-dir go together. "" or the message.
std::string PairProblem(const Options& options);
