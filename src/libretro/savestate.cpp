/*
 * Turns a RunState into a block of fixed size and back. WriteState lays out a header of 72 bytes
 * and then the key presses, through the little-endian and name helpers, and seals the block with a
 * CRC-32. ReadState checks magic, version and CRC in that order before it takes any value over,
 * then tests the values themselves. Both share the offsets below, so a change to the layout has to
 * reach both and needs a new kFormatVersion.
 */
#include "savestate.h"

#include <zlib.h>

#include <cstring>

#include "platform/machine.h"

namespace {

constexpr char kMagic[8] = {'S', 'K', 'Y', 'W', 'A', 'R', 'D', 'S'};
constexpr uint32_t kFormatVersion = 1;
constexpr size_t kNameBytes = 16;

// The fields, little-endian, at their offsets.
constexpr size_t kVersionAt = 8, kProgramAt = 12, kMachineAt = 28, kMemoryAt = 44, kTimeAt = 48, kDataAt = 52,
                 kRetraceAt = 56, kKeysAt = 64, kCrcAt = 68;
static_assert(kCrcAt + 4 == kStateHeaderBytes);

// Low byte first whatever the host's byte order: 0x1234 in 2 bytes becomes 34 12. Bits above the
// given bytes are dropped.
void Put(uint8_t* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint64_t Get(const uint8_t* at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint64_t{at[i]} << (8 * i);
  return value;
}
// Keeps at most 15 bytes of the name, so the field always ends in a zero.
void PutName(uint8_t* at, const std::string& name) {
  std::memset(at, 0, kNameBytes);
  std::memcpy(at, name.data(), name.size() < kNameBytes ? name.size() : kNameBytes - 1);
}
std::string GetName(const uint8_t* at) {
  return std::string(reinterpret_cast<const char*>(at), strnlen(reinterpret_cast<const char*>(at), kNameBytes));
}

// Sums bytes 0 to 67 and everything from 72 on, skipping the CRC's own four bytes, which cannot
// cover themselves. count must be at least kStateHeaderBytes, or the subtraction wraps.
uint32_t Crc(const uint8_t* bytes, size_t count) {
  const size_t before = kCrcAt, after = count - kStateHeaderBytes;
  uLong crc = crc32(0, bytes, static_cast<uInt>(before));
  return static_cast<uint32_t>(crc32(crc, bytes + kStateHeaderBytes, static_cast<uInt>(after)));
}

}  // namespace

bool WriteState(const RunState& state, uint8_t* bytes, size_t size, std::string* error) {
  if (size < kStateBytes) {
    *error = "the frontend gives the savestate " + std::to_string(size) + " bytes, not " +
             std::to_string(kStateBytes);
    return false;
  }
  if (state.keys.size() > kStateKeys) {
    *error = "a savestate holds at most " + std::to_string(kStateKeys) + " key presses, and this run has had " +
             std::to_string(state.keys.size()) + " (reset the core to save again)";
    return false;
  }
  // Clears the unused key slots and each key's two spare bytes too: the CRC covers them, and equal
  // runs give equal blocks.
  std::memset(bytes, 0, kStateBytes);
  std::memcpy(bytes, kMagic, sizeof kMagic);
  Put(bytes + kVersionAt, kFormatVersion, 4);
  PutName(bytes + kProgramAt, SKYWARD_VERSION);
  PutName(bytes + kMachineAt, state.machine);
  Put(bytes + kMemoryAt, state.memory_kb, 4);
  const uint8_t time[4] = {state.time.hour, state.time.minute, state.time.second, state.time.hundredths};
  std::memcpy(bytes + kTimeAt, time, 4);
  Put(bytes + kDataAt, state.own_data ? 0 : 1, 4);
  Put(bytes + kRetraceAt, state.retrace, 8);
  Put(bytes + kKeysAt, state.keys.size(), 4);
  uint8_t* key = bytes + kStateHeaderBytes;
  for (const ScriptedKey& press : state.keys) {
    Put(key, press.retrace, 4);
    key[4] = press.character;
    key[5] = press.scan;
    key += kStateKeyBytes;
  }
  // Must come last, as it sums all that was written above.
  Put(bytes + kCrcAt, Crc(bytes, kStateBytes), 4);
  return true;
}

bool ReadState(const uint8_t* bytes, size_t size, RunState* state, std::string* error) {
  // The size test comes first so that the comparison and the fixed offsets stay inside the buffer;
  // bytes past kStateBytes are ignored.
  if (size < kStateBytes || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
    *error = "the savestate is no state of this core";
    return false;
  }
  const std::string program = GetName(bytes + kProgramAt);
  if (Get(bytes + kVersionAt, 4) != kFormatVersion || program != SKYWARD_VERSION) {
    *error = "the savestate is one of Skyward " + program + ", not of this version (" SKYWARD_VERSION ")";
    return false;
  }
  if (Get(bytes + kCrcAt, 4) != Crc(bytes, kStateBytes)) {
    *error = "the savestate is damaged (its CRC-32 does not match)";
    return false;
  }
  // Filled apart from *state, which stays untouched on every failure.
  RunState read;
  read.machine = GetName(bytes + kMachineAt);
  read.memory_kb = static_cast<uint32_t>(Get(bytes + kMemoryAt, 4));
  read.time = {bytes[kTimeAt], bytes[kTimeAt + 1], bytes[kTimeAt + 2], bytes[kTimeAt + 3]};
  read.own_data = Get(bytes + kDataAt, 4) == 0;
  read.retrace = Get(bytes + kRetraceAt, 8);
  const uint64_t keys = Get(bytes + kKeysAt, 4);
  // The key count must be bounded before the loop: 8183 keys end exactly at 72 + 8183 * 8 = 65536.
  if (!FindMachine(read.machine) || keys > kStateKeys || read.memory_kb > 1024 || read.time.hour > 23 ||
      read.time.minute > 59 || read.time.second > 59 || read.time.hundredths > 99) {
    *error = "the savestate holds values that this core does not know";
    return false;
  }
  const uint8_t* key = bytes + kStateHeaderBytes;
  for (uint64_t i = 0; i < keys; ++i, key += kStateKeyBytes) {
    const ScriptedKey press{Get(key, 4), key[4], key[5]};
    // Equal retraces are allowed: with 9 reached, keys at 5, 5, 9 pass, while 5, 4 or a key at 10
    // fails.
    if (press.retrace > read.retrace || (!read.keys.empty() && press.retrace < read.keys.back().retrace)) {
      *error = "the savestate's keys are out of order";
      return false;
    }
    read.keys.push_back(press);
  }
  *state = std::move(read);
  return true;
}
