// The shade bobs: the stamp's rules, each variant's picture, path, addend, subtract amount and steps, the key
// during the steps and during the hold, the path memory's lifetime across the five variants, and the time that
// the second variant's stamps take on the default machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/vga.h"
#include "effects/effects.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "support/test_support.h"


namespace {

constexpr uint32_t kRecord = 128;
constexpr uint32_t kPathBufferParagraphs = 6000;

// Each variant as the show defines it: picture record, path record and records, first entry, addend, k, stamps
// per step and steps.
struct Variant {
  uint32_t picture, path, records, first;
  uint16_t addend;
  uint8_t k;
  uint32_t per_step, steps;
};
constexpr Variant kVariants[6] = {{},
                                  {1521, 522, 148, 18, 0, 1, 1, 9421},
                                  {2028, 0, 279, 0, 18, 1, 1, 17841},
                                  {2535, 375, 279, 0, 0, 1, 1, 9421},
                                  {3042, 1221, 340, 0, 6400, 3, 1, 21760},
                                  {3549, 720, 500, 0, 0, 5, 4, 8000}};

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  return x ^ (x >> 16);
}

// The two record files, read back as the show would find them.
struct BobData {
  std::vector<uint8_t> pictures, paths;  // skyward.002 and skyward.001
  std::string folder;

  const uint8_t* Picture(int variant) const { return pictures.data() + kVariants[variant].picture * kRecord; }
  uint8_t Mask(int variant, int r, int c) const { return Picture(variant)[800 + 320 * r + c]; }
  uint16_t PathWord(int variant, uint32_t entry) const {
    const size_t at = kVariants[variant].path * kRecord + 2 * entry;
    return static_cast<uint16_t>(paths[at] | paths[at + 1] << 8);
  }
};

// Fixture files: every variant's picture has its own palette and a mask with holes (every fifth pixel, shifted
// by the variant) and noise around the 19 x 19 corner; the paths are noise over the whole 64 KB window, so stamps
// wrap at the right edge, run into the unseen memory and wrap past 65,535.
BobData Fixture() {
  BobData data;
  data.pictures.resize(3611 * kRecord);
  for (int v = 1; v <= 5; ++v) {
    uint8_t* picture = data.pictures.data() + kVariants[v].picture * kRecord;
    for (int i = 0; i < 768; ++i) picture[32 + i] = static_cast<uint8_t>((i * 5 + v * 13) % 64);
    for (uint32_t i = 800; i < 62 * kRecord; ++i) picture[i] = static_cast<uint8_t>(Hash(i + 1000u * v) | 1);
    for (int r = 0; r < 19; ++r)
      for (int c = 0; c < 19; ++c)
        if ((r * 19 + c + v) % 5 == 0) picture[800 + 320 * r + c] = 0;
  }
  data.paths.resize(1561 * kRecord);
  for (size_t i = 0; i < data.paths.size(); ++i) data.paths[i] = static_cast<uint8_t>(Hash(static_cast<uint32_t>(i)));
  data.folder = MakeTempDir();
  WriteBytes(data.folder + "/skyward.002", data.pictures);
  WriteBytes(data.folder + "/skyward.001", data.paths);
  return data;
}

// The generated files of the build, when they are there.
bool BuildData(BobData* data) {
  data->folder = SKYWARD_DATA_DIR;
  data->pictures = ReadBytes(data->folder + "/skyward.002");
  data->paths = ReadBytes(data->folder + "/skyward.001");
  return data->pictures.size() >= 3611 * kRecord && data->paths.size() >= 1561 * kRecord;
}

// The picture that the first `steps` steps of a variant leave on a black screen, computed from the files alone.
std::vector<uint8_t> Expected(const BobData& data, int variant, uint32_t steps) {
  const Variant& v = kVariants[variant];
  std::vector<uint8_t> window(65536, 0);
  for (uint32_t i = 0; i < steps * v.per_step; ++i) {
    const uint32_t offset = (data.PathWord(variant, v.first + i) + v.addend) % 65536;
    for (int r = 0; r < 19; ++r)
      for (int c = 0; c < 19; ++c)
        if (data.Mask(variant, r, c) != 0) {
          uint8_t& p = window[(offset + 320 * r + c) % 65536];
          p = p == 0 ? 255 : static_cast<uint8_t>(p - v.k);
        }
  }
  window.resize(64000);
  return window;
}

// Runs the variants from `first` to 5 with a key waiting, so that variant 5 gives the path memory back.
void EndVariants(int first) {
  for (int variant = first; variant <= 5; ++variant) {
    PushKey(' ', 0x39);
    ShadeBobs(variant);
    FlushKeyboard();
  }
}

::testing::AssertionResult ScreenIs(const uint8_t* screen, const std::vector<uint8_t>& expected) {
  for (int i = 0; i < 64000; ++i)
    if (screen[i] != expected[i])
      return ::testing::AssertionFailure() << "pixel (" << i % 320 << ", " << i / 320 << ") is " << int{screen[i]}
                                           << ", expected " << int{expected[i]};
  return ::testing::AssertionSuccess();
}

// Runs the five variants in order without keys: each holds for 2,500 ms (175 retraces on a machine without
// cost), and its last frame is the picture that its path, mask and k give, in its own palette.
void CheckWholeRuns(const BobData& data) {
  TestRun run;
  run.keep_pixels = true;
  SetDataFolder(data.folder);
  const uint32_t free_paragraphs = FreeParagraphs();
  for (int variant = 1; variant <= 5; ++variant) {
    SCOPED_TRACE("variant " + std::to_string(variant));
    const size_t first = run.frames.size();
    const uint64_t start_ns = ClockNs;
    EXPECT_EQ(run.Run([variant] { ShadeBobs(variant); }), -1);
    EXPECT_EQ(ClockNs - start_ns, 2'500'000'000u);
    ASSERT_EQ(run.frames.size() - first, 175u);
    EXPECT_TRUE(ScreenIs(run.frames.back().pixels.data(), Expected(data, variant, kVariants[variant].steps)));
    for (int i = 0; i < 768; ++i) ASSERT_EQ(run.frames.back().dac[i], data.Picture(variant)[32 + i] & 0x3F);
    EXPECT_EQ(FreeParagraphs(), free_paragraphs - (variant < 5 ? kPathBufferParagraphs : 0));
    run.frames.clear();
  }
}

TEST(ShadeBobs, EachVariantEndsWithThePictureOfItsPathMaskAndK) { CheckWholeRuns(Fixture()); }

TEST(ShadeBobs, EachVariantEndsWithThePictureOfItsPathMaskAndKOnTheBuildData) {
  BobData data;
  if (!BuildData(&data)) GTEST_SKIP() << "no generated data files in " << SKYWARD_DATA_DIR;
  CheckWholeRuns(data);
}

// A key waiting from the start ends each variant after its first step, without the hold: one stamp of the
// variant's first entry plus its addend (four stamps in variant 5). The path memory lives from variant 1 to 5.
TEST(ShadeBobs, AKeyEndsTheStepsAfterTheFirstStepAndSkipsTheHold) {
  const BobData data = Fixture();
  TestRun run;
  SetDataFolder(data.folder);
  const uint32_t free_paragraphs = FreeParagraphs();
  for (int variant = 1; variant <= 5; ++variant) {
    SCOPED_TRACE("variant " + std::to_string(variant));
    PushKey(' ', 0x39);
    EXPECT_EQ(run.Run([variant] { ShadeBobs(variant); }), -1);
    EXPECT_EQ(ClockNs, 0u);
    EXPECT_TRUE(KeyWaiting());
    EXPECT_TRUE(ScreenIs(VideoMemory, Expected(data, variant, 1)));
    EXPECT_EQ(FreeParagraphs(), free_paragraphs - (variant < 5 ? kPathBufferParagraphs : 0));
    FlushKeyboard();
  }
  EXPECT_TRUE(run.frames.empty());
}

TEST(ShadeBobs, AKeyEndsTheHoldAtOnce) {
  const BobData data = Fixture();
  TestRun run;
  SetDataFolder(data.folder);
  const uint32_t free_paragraphs = FreeParagraphs();
  for (int variant = 1; variant <= 5; ++variant) {
    const uint64_t key_retrace = run.frames.size() + 10;
    run.on_retrace = [key_retrace](uint64_t retrace) {
      if (retrace == key_retrace) PushKey(' ', 0x39);
    };
    EXPECT_EQ(run.Run([variant] { ShadeBobs(variant); }), -1);
    // Retrace 10 of the hold comes at 142.857 ms; the key test after the 143rd delay sees the key.
    EXPECT_EQ(ClockNs, (variant * 143'000'000ull)) << variant;
    EXPECT_EQ(run.frames.size(), key_retrace);
    FlushKeyboard();
  }
  EXPECT_EQ(FreeParagraphs(), free_paragraphs);
}

// StampBob on chosen screen contents, with variant 1's mask of the fixture.
TEST(ShadeBobs, StampTurnsZeroInto255AndLowersTheRestByK) {
  const BobData data = Fixture();
  TestRun run;
  SetDataFolder(data.folder);
  PushKey(' ', 0x39);
  run.Run([] { ShadeBobs(1); });
  const auto masked = [&](int r, int c) { return data.Mask(1, r, c) != 0; };
  ASSERT_TRUE(masked(0, 0) && masked(0, 1) && masked(0, 2) && !masked(0, 4));

  // Inside the screen: every value under the bob, holes included.
  std::memset(VideoMemory, 0, 65536);
  const uint16_t at = 320 * 50 + 100;
  for (int r = 0; r < 19; ++r)
    for (int c = 0; c < 19; ++c) VideoMemory[at + 320 * r + c] = static_cast<uint8_t>(r * 19 + c);
  StampBob(at, 3);
  EXPECT_EQ(VideoMemory[at], 255);      // 0 becomes 255
  EXPECT_EQ(VideoMemory[at + 1], 254);  // 1 - 3
  EXPECT_EQ(VideoMemory[at + 2], 255);  // 2 - 3
  EXPECT_EQ(VideoMemory[at + 4], 4);    // a hole
  for (int r = 0; r < 19; ++r)
    for (int c = 0; c < 19; ++c) {
      const auto before = static_cast<uint8_t>(r * 19 + c);
      const uint8_t after = !masked(r, c) ? before : before == 0 ? 255 : static_cast<uint8_t>(before - 3);
      ASSERT_EQ(VideoMemory[at + 320 * r + c], after) << r << ", " << c;
    }

  // At the right edge the stamp goes on at the left edge one row lower; from the bottom rows it runs into the
  // unseen memory, which keeps what it held, and past 65,535 it comes back at the top.
  std::memset(VideoMemory, 0, 65536);
  std::memset(VideoMemory + 64000, 0x55, 1536);
  StampBob(320 * 20 + 310, 1);
  StampBob(320 * 195 + 10, 1);
  std::vector<uint8_t> expected(65536, 0);
  std::memset(expected.data() + 64000, 0x55, 1536);
  for (const uint32_t offset : {320u * 20 + 310, 320u * 195 + 10})
    for (int r = 0; r < 19; ++r)
      for (int c = 0; c < 19; ++c) {
        const uint32_t a = (offset + 320 * r + c) % 65536;
        if (masked(r, c) && a < 64000) expected[a] = 255;
      }
  EXPECT_EQ(VideoMemory[320 * 21 + 0], masked(0, 10) ? 255 : 0);
  EXPECT_EQ(VideoMemory[(320 * 205 + 10) % 65536], masked(10, 0) ? 255 : 0);
  EXPECT_EQ(std::memcmp(VideoMemory, expected.data(), 65536), 0);
  run.Run([] { EndVariants(2); });
}

// Data files shorter than the records named: the variants run their course on whatever the buffers held.
TEST(ShadeBobs, RunsOnShortDataFiles) {
  BobData data = Fixture();
  data.pictures.resize(2100 * kRecord);  // ends inside variant 2's picture
  data.paths.resize(600 * kRecord);      // variant 1's path is cut short, the others are not there
  WriteBytes(data.folder + "/skyward.002", data.pictures);
  WriteBytes(data.folder + "/skyward.001", data.paths);
  TestRun run;
  SetDataFolder(data.folder);
  const uint32_t free_paragraphs = FreeParagraphs();
  for (int variant = 1; variant <= 5; ++variant) EXPECT_EQ(run.Run([variant] { ShadeBobs(variant); }), -1);
  EXPECT_EQ(FreeParagraphs(), free_paragraphs);
}

// The second variant's 17,841 stamps of the build's bob take 4 to 7 s of virtual time on the default machine.
TEST(ShadeBobs, TheSecondVariantStampsIn4To7SecondsOnA486dx2) {
  BobData data;
  if (!BuildData(&data)) GTEST_SKIP() << "no generated data files in " << SKYWARD_DATA_DIR;
  TestRun run("486dx2");
  SetDataFolder(data.folder);
  PushKey(' ', 0x39);
  run.Run([] { ShadeBobs(1); });
  FlushKeyboard();
  const uint64_t start_ns = ClockNs;
  run.Run([] { ShadeBobs(2); });
  const uint64_t stamps_ns = ClockNs - start_ns - 2'500'000'000ull;  // less the hold
  EXPECT_GE(stamps_ns, 4'000'000'000u);
  EXPECT_LE(stamps_ns, 7'000'000'000u);
  run.Run([] { EndVariants(3); });
}

}  // namespace
