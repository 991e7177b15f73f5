// Machine profiles: what each access to the video adapter costs in virtual time.
//
// Only work that goes through the display module is charged: a byte read or written in video memory, a byte of a
// block transfer (rep movsw into video memory, rep stosw fills), a port access, and the call of a pixel procedure.
// The whole cost table lives here (and in the README). 486dx2 is the default.
#pragma once
#include <cstdint>
#include <string>

struct MachineProfile {
  const char* name;
  uint32_t byte_read_ns;    // one byte read from video memory
  uint32_t byte_write_ns;   // one byte written to video memory
  uint32_t block_move_ns;   // one byte of a block copy from system memory into video memory
  uint32_t block_fill_ns;   // one byte of a block fill of video memory
  uint32_t port_ns;         // one IN or OUT (a word OUT counts once)
  uint32_t pixel_call_ns;   // the call of a PutPixel or GetPixel procedure, on top of its byte access
};

extern const MachineProfile* Machine;  // the profile in force

// The profile of that name, or nullptr. Names: 386sx 386dx 486sx 486dx 486dx2 fast unlimited.
const MachineProfile* FindMachine(const std::string& name);
std::string MachineNames();  // "386sx, 386dx, ..." for messages
