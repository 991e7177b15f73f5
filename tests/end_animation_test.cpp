// The flashing end animation on pictures of random bytes: the nine rectangles, three retraces per frame for
// 200 cycles and the key test at the end of a cycle (the memory stop: sequencer_test).
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "display/vga.h"
#include "effects/effects.h"
#include "host/key_script.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "support/test_support.h"

namespace {

constexpr uint32_t kFileBytes = 5977 * 128;
constexpr uint32_t kPictureOffsets[3] = {4563 * 128, 5070 * 128, 5577 * 128};  // EndPicture1..3

// A skyward.002 of random bytes in a folder of its own, so every misplaced byte shows.
struct Fixture {
  std::string folder = MakeTempDir();
  std::vector<uint8_t> file = std::vector<uint8_t>(kFileBytes);
  std::vector<std::vector<uint8_t>> screens;  // the nine frames as they should be shown
  uint32_t frame_crcs[9] = {};
  uint32_t black_crc = 0;

  Fixture() {
    std::mt19937 random(2003);
    for (uint8_t& byte : file) byte = static_cast<uint8_t>(random());
    WriteBytes(folder + "/skyward.002", file);
    const std::vector<uint8_t> black(kScreenBytes, 0);
    black_crc = Crc(black);
    for (int f = 0; f < 9; ++f) {
      const EndFrame& rect = kEndFrames[f];
      std::vector<uint8_t> screen = black;
      for (int r = 0; r < rect.height; ++r)
        for (int x = 0; x < rect.width; ++x)
          screen[static_cast<size_t>(320 * (rect.screen_y + r) + rect.screen_x + x)] =
              Picture(rect.picture, 800 + 320 * r + rect.source_x + x);
      frame_crcs[f] = Crc(screen);
      screens.push_back(std::move(screen));
    }
  }
  uint8_t Picture(int picture, int byte) const { return file[kPictureOffsets[picture - 1] + static_cast<uint32_t>(byte)]; }
  static uint32_t Crc(const std::vector<uint8_t>& screen) {
    return static_cast<uint32_t>(crc32(0, screen.data(), static_cast<uInt>(screen.size())));
  }
};

const Fixture& Data() {
  static const Fixture fixture;
  return fixture;
}

const ScriptedKey kKeyAtStart{0, 'x', ScanCodeOf('x')};

TEST(EndAnimation, FirstCycleShowsTheNineRectanglesBetweenBlackFrames) {
  TestRun run("unlimited", 0, {kKeyAtStart});
  SetDataFolder(Data().folder);
  run.keep_pixels = true;
  const uint32_t free_before = FreeParagraphs();
  EXPECT_EQ(run.Run(EndAnimation), -1);

  // A key waiting from the start still lets the whole first cycle run: nine frames of three retraces.
  ASSERT_EQ(run.frames.size(), 27u);
  const std::vector<uint8_t> black(kScreenBytes, 0);
  for (int f = 0; f < 9; ++f) {
    SCOPED_TRACE(::testing::Message() << "frame " << f + 1);
    EXPECT_TRUE(run.frames[3 * f].pixels == black);  // the wait before drawing ends on the cleared screen
    EXPECT_TRUE(run.frames[3 * f + 1].pixels == Data().screens[f]);
    EXPECT_TRUE(run.frames[3 * f + 2].pixels == Data().screens[f]);
  }
  // Frame 5 covers screen rows 24..179 and columns 88..223 from EndPicture2's rows 0..155.
  const std::vector<uint8_t>& frame5 = run.frames[13].pixels;
  EXPECT_EQ(frame5[320 * 24 + 88], Data().Picture(2, 800 + 85));
  EXPECT_EQ(frame5[320 * 179 + 223], Data().Picture(2, 800 + 320 * 155 + 85 + 135));
  EXPECT_EQ(frame5[320 * 24 + 87], 0);
  EXPECT_EQ(frame5[320 * 180 + 223], 0);

  EXPECT_TRUE(std::equal(VideoMemory, VideoMemory + kScreenBytes, black.begin()));
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(FreeParagraphs(), free_before);
  EXPECT_TRUE(std::equal(Dac.entries.begin(), Dac.entries.end(),
                         Data().file.begin() + kPictureOffsets[0] + 32,
                         [](uint8_t dac, uint8_t file) { return dac == (file & 63); }));
}

TEST(EndAnimation, TwoHundredCyclesOfThreeRetracesPerFrame) {
  for (const char* machine : {"unlimited", "486dx2"}) {
    SCOPED_TRACE(machine);
    TestRun run(machine);
    SetDataFolder(Data().folder);
    const uint32_t free_before = FreeParagraphs();
    EXPECT_EQ(run.Run(EndAnimation), -1);
    ASSERT_EQ(run.frames.size(), 200u * 9u * 3u);
    int wrong = 0;
    for (size_t j = 0; j < run.frames.size(); ++j) {
      const uint32_t expected = j % 3 == 0 ? Data().black_crc : Data().frame_crcs[j / 3 % 9];
      wrong += run.frames[j].screen_crc != expected || run.frames[j].retrace != j + 1;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_FALSE(KeyWaiting());
    EXPECT_EQ(FreeParagraphs(), free_before);
  }
}

TEST(EndAnimation, KeyIsNoticedOnlyAtTheEndOfACycle) {
  // Cycle c takes retraces 27 (c - 1) + 1 .. 27 c.
  const struct {
    uint64_t key_retrace, last_retrace;
  } cases[] = {{28, 54}, {100, 108}, {108, 108}, {109, 135}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "key at retrace " << c.key_retrace);
    TestRun run("unlimited", 0, {{c.key_retrace, 'x', ScanCodeOf('x')}});
    SetDataFolder(Data().folder);
    EXPECT_EQ(run.Run(EndAnimation), -1);
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(run.frames.back().retrace, c.last_retrace);
    EXPECT_TRUE(KeyWaiting());
  }
}

}  // namespace
