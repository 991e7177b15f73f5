// The sine-wobbled picture on a picture of random bytes: the row shifts of a frame, the black border, the
// number of frames and their time on the default machine, and the key test after each frame.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "display/vga.h"
#include "effects/effects.h"
#include "host/key_script.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "support/test_support.h"

namespace {

constexpr uint32_t kPictureOffset = 4056 * 128;  // the wobble picture's slot in skyward.002
constexpr uint32_t kFileBytes = 5977 * 128;
constexpr uint32_t kFrameBytes = 140 * 240;

// One period of the wave; the table holds it twice.
constexpr int kWave[56] = {0,   4,   9,   13,  17,  21,  25,  28,  31,  34,  36,  38,  39,  40,  40,  40,  39,  38, 36,
                           34,  31,  28,  25,  21,  17,  13,  9,   4,   0,   -4,  -9,  -13, -17, -21, -25, -28, -31, -34,
                           -36, -38, -39, -40, -40, -40, -39, -38, -36, -34, -31, -28, -25, -21, -17, -13, -9,  -4};

// A skyward.002 of random bytes in a folder of its own, so every misplaced byte shows.
struct Fixture {
  std::string folder = MakeTempDir();
  std::vector<uint8_t> file = std::vector<uint8_t>(kFileBytes);
  Fixture() {
    std::mt19937 random(2002);
    for (uint8_t& byte : file) byte = static_cast<uint8_t>(random());
    WriteBytes(folder + "/skyward.002", file);
  }
  uint8_t Picture(uint32_t byte) const { return file[kPictureOffset + byte]; }

  // Frame t: screen (40 + x, 20 + i) shows picture (40 + x + W, i), W the wave at (t + i) mod 112; all else black.
  std::vector<uint8_t> Expected(int t) const {
    std::vector<uint8_t> screen(kScreenBytes, 0);
    for (int i = 0; i < 140; ++i) {
      const int shift = kWave[(t + i) % 112 % 56];
      for (int x = 0; x < 240; ++x)
        screen[static_cast<size_t>(320 * (20 + i) + 40 + x)] = Picture(static_cast<uint32_t>(800 + 320 * i + 40 + x + shift));
    }
    return screen;
  }
};

const Fixture& Data() {
  static const Fixture fixture;
  return fixture;
}

struct WobbleResult {
  int exit_code;
  uint64_t end_ns;
  std::vector<uint8_t> screen;
  bool key_waiting;
  uint32_t leaked_paragraphs;
};

WobbleResult RunWobble(const std::string& machine, std::vector<ScriptedKey> keys, uint32_t memory_kb = 0) {
  TestRun run(machine, memory_kb, std::move(keys));
  SetDataFolder(Data().folder);
  const uint32_t free_before = FreeParagraphs();
  const int exit_code = run.Run(SineWobble);
  return {exit_code, ClockNs, std::vector<uint8_t>(VideoMemory, VideoMemory + kScreenBytes), KeyWaiting(),
          free_before - FreeParagraphs()};
}

const ScriptedKey kKeyAtStart{0, 'x', ScanCodeOf('x')};

// The virtual time of the set-up: a run that a waiting key ends after frame 0, less that frame.
uint64_t SetupNs(const std::string& machine) {
  const uint64_t frame_ns = uint64_t{kFrameBytes} * FindMachine(machine)->block_move_ns;
  return RunWobble(machine, {kKeyAtStart}).end_ns - frame_ns;
}

TEST(SineWobble, KeyWaitingAtStartEndsTheRunAfterFrameZero) {
  const WobbleResult result = RunWobble("unlimited", {kKeyAtStart});
  EXPECT_EQ(result.exit_code, -1);
  EXPECT_TRUE(result.key_waiting);
  EXPECT_EQ(result.leaked_paragraphs, 0u);
  // Frame 0: rows 0..111 take table entries 1..112, rows 112..139 entries 1..28; the border stays black.
  EXPECT_TRUE(result.screen == Data().Expected(0));
  for (int column : {0, 39, 280, 319}) EXPECT_EQ(result.screen[320 * 100 + column], 0);
  for (int row : {0, 19, 160, 199}) EXPECT_EQ(result.screen[320 * row + 160], 0);
  // Row 14 has the largest shift, 40 (picture columns 80..319); row 43 the smallest, -40 (columns 0..239).
  EXPECT_EQ(result.screen[320 * (20 + 14) + 40], Data().Picture(800 + 320 * 14 + 80));
  EXPECT_EQ(result.screen[320 * (20 + 14) + 279], Data().Picture(800 + 320 * 14 + 319));
  EXPECT_EQ(result.screen[320 * (20 + 43) + 40], Data().Picture(800 + 320 * 43 + 0));
}

// On the default machine the 1,101 frames take 7 to 16 s of virtual time (about 9 s).
TEST(SineWobble, UninterruptedRunShows1101FramesIn7To16SecondsOnA486dx2) {
  const std::string machine = "486dx2";
  const uint64_t frame_ns = uint64_t{kFrameBytes} * FindMachine(machine)->block_move_ns;
  const uint64_t setup_ns = SetupNs(machine);
  const WobbleResult result = RunWobble(machine, {});
  EXPECT_EQ(result.exit_code, -1);
  EXPECT_FALSE(result.key_waiting);
  EXPECT_EQ(result.leaked_paragraphs, 0u);
  // Frames are unpaced and cost the same, so the clock counts them; the last one is frame 1,100.
  EXPECT_EQ((result.end_ns - setup_ns) % frame_ns, 0u);
  EXPECT_EQ((result.end_ns - setup_ns) / frame_ns, 1101u);
  EXPECT_TRUE(result.screen == Data().Expected(1100));
  EXPECT_TRUE(std::equal(Dac.entries.begin(), Dac.entries.end(), Data().file.begin() + kPictureOffset + 32,
                         [](uint8_t dac, uint8_t file) { return dac == (file & 63); }));
  EXPECT_GE(result.end_ns - setup_ns, 7'000'000'000u);
  EXPECT_LE(result.end_ns - setup_ns, 16'000'000'000u);
}

TEST(SineWobble, KeyIsNoticedAfterTheFrameItArrivedIn) {
  const std::string machine = "486dx2";
  const uint64_t frame_ns = uint64_t{kFrameBytes} * FindMachine(machine)->block_move_ns;
  const uint64_t setup_ns = SetupNs(machine);
  const uint64_t key_retrace = 50;
  const WobbleResult result = RunWobble(machine, {{key_retrace, 'x', ScanCodeOf('x')}});
  EXPECT_TRUE(result.key_waiting);
  // The run ends with the frame in whose drawing the retrace of the key fell.
  const uint64_t key_ns = RetraceTimeNs(key_retrace);
  EXPECT_GE(result.end_ns, key_ns);
  EXPECT_LT(result.end_ns - frame_ns, key_ns);
  const auto last_frame = static_cast<int>((result.end_ns - setup_ns) / frame_ns) - 1;
  EXPECT_TRUE(result.screen == Data().Expected(last_frame)) << "frame " << last_frame;
}

}  // namespace
