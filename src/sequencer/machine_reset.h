// The emulated PC at program start, for every run of the show in this process: the program, the tests and the
// fuzzers all start it here, and nothing else sets the machine back by hand.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/memory.h"
#include "platform/time_of_day.h"

struct MachineSetup {
  std::string machine = "486dx2";        // the machine profile
  uint32_t free_memory_kb = kDefaultFreeMemoryKb;
  std::optional<TimeOfDay> time;         // the time of day; nothing: the local time
  std::string data_folder;               // empty: the default search
  bool dos_prompt = true;                // the DOS prompt from which the program was started, on the top row
};

// The clock at 0 with the display's retrace record wired to it, the VGA in text mode with its memory cleared, the
// keyboard empty, every memory block released, the time of day and the data folder set, the music stopped with
// the player's settings, the load buffer, the effects' state and the sequencer's globals as at program start. The
// profile name must be one that FindMachine knows.
void ResetMachine(const MachineSetup& setup);
