// The core's savestates. A state does not hold the machine's memory or the show's place in its procedures: a run
// of the show is a function of its machine profile, its free memory, its time of day and the keys that went
// into the keyboard buffer, each at its retrace; a state holds those and the retrace reached, and a restore runs
// the show again from program start, unseen, to that retrace. The state has one size, so that a frontend that
// asks for it once (RetroArch) can keep it: it holds up to kStateKeys key presses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "platform/time_of_day.h"

struct RunState {
  std::string machine;        // the machine profile
  uint32_t memory_kb = 0;     // free conventional memory
  TimeOfDay time{};           // the time of day of the run (it seeds the plasma)
  bool own_data = true;       // the data files inside the core, or those of a content's folder
  uint64_t retrace = 0;       // the retrace reached
  std::vector<ScriptedKey> keys;  // every key press of the run, in the order it went into the buffer
};

constexpr size_t kStateBytes = 65536;
constexpr size_t kStateHeaderBytes = 72;
constexpr size_t kStateKeyBytes = 8;
constexpr size_t kStateKeys = (kStateBytes - kStateHeaderBytes) / kStateKeyBytes;

// Writes the state into bytes (size at least kStateBytes). False with a message when it does not fit.
bool WriteState(const RunState& state, uint8_t* bytes, size_t size, std::string* error);
// Reads a state that WriteState wrote, by this version of the program. False with a message for anything else:
// too short, another program or version, damaged (its CRC-32), an unknown machine profile, keys out of order.
bool ReadState(const uint8_t* bytes, size_t size, RunState* state, std::string* error);
