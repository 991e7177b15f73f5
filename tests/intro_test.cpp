// The intro picture: drawn unseen, shown first as a white silhouette, faded into its palette, held for six
// seconds whatever the keyboard does; a missing data file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "display/palette.h"
#include "display/vga.h"
#include "effects/effects.h"
#include "host/key_script.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "support/test_support.h"

namespace {

constexpr uint32_t kSlotByte = 1014 * 128;  // picture slot 2
constexpr uint32_t kFileRecords = 1524;     // through the last record of the first read
constexpr int kHoldRetraces = 420;          // 6000 ms at 70 retraces a second

// A skyward.002 in a fresh folder with only what the intro reads: a header of bytes that are no palette, the
// palette, pixels whose every neighbour differs (so a copy shifted by one byte shows), and 0EEh elsewhere.
struct Fixture {
  std::string dir;
  std::vector<uint8_t> pixels;
};

Fixture MakeFixture(const Palette& palette) {
  Fixture fixture{MakeTempDir(), std::vector<uint8_t>(kScreenBytes)};
  std::vector<uint8_t> file(kFileRecords * 128, 0xEE);
  std::fill_n(file.begin() + kSlotByte, 32, 0xAA);
  std::copy(palette.begin(), palette.end(), file.begin() + kSlotByte + 32);
  for (uint32_t d = 0; d < kScreenBytes; ++d) {
    fixture.pixels[d] = static_cast<uint8_t>(d * 3 + d / 320);
    file[kSlotByte + 800 + d] = fixture.pixels[d];
  }
  WriteBytes(fixture.dir + "/skyward.002", file);
  return fixture;
}

void RemoveFixture(const Fixture& fixture) {
  std::remove((fixture.dir + "/skyward.002").c_str());
  std::remove(fixture.dir.c_str());
}

bool AllBlack(const RecordedFrame& frame) {
  for (uint8_t p : frame.pixels)
    if (frame.dac[3 * p] || frame.dac[3 * p + 1] || frame.dac[3 * p + 2]) return false;
  return true;
}

// Palettes whose largest distance from the silhouette (colour 0 black, the rest white) is known.
Palette SilhouettePalette() {
  Palette palette;
  palette.fill(63);
  palette[0] = palette[1] = palette[2] = 0;
  return palette;
}

Palette PaletteWithDistance5() {
  Palette palette = SilhouettePalette();
  palette[0] = 5;
  palette[2] = 3;
  for (int c = 1; c < 256; ++c) palette[3 * c] = static_cast<uint8_t>(63 - c % 6);
  return palette;
}

Palette PaletteWithDistance63() {
  Palette palette;
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 7) % 64);
  return palette;
}

ScriptedKey KeyAt(uint64_t retrace) { return {retrace, 'x', ScanCodeOf('x')}; }

// The whole part frame by frame: black until the silhouette, then one fade pass per unit of the largest
// distance (two retraces each), then six seconds of the picture in its palette. Keys change nothing and stay.
TEST(IntroPicture, SilhouetteThenOneFadePassPerUnitThenSixSecondsAndNoKeyTest) {
  struct Case {
    const char* name;
    Palette palette;
    int passes;
  };
  const Case cases[] = {
      {"distance 1", SilhouettePalette(), 1},
      {"distance 5", PaletteWithDistance5(), 5},
      {"distance 63", PaletteWithDistance63(), 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Fixture fixture = MakeFixture(c.palette);
    TestRun run("unlimited", 0, {KeyAt(0), KeyAt(200)});
    run.keep_pixels = true;
    bool key_waiting = false;
    uint32_t free_before = 0, free_after = 0;
    ASSERT_EQ(run.Run([&] {
      SetDataFolder(fixture.dir);
      free_before = FreeParagraphs();
      ShowIntroPicture();
      free_after = FreeParagraphs();
      key_waiting = KeyWaiting();
    }), -1);
    RemoveFixture(fixture);
    EXPECT_TRUE(key_waiting);
    EXPECT_EQ(free_after, free_before) << "the work buffer is given back";

    // Two uploads of black and the silhouette upload, the 15 ms delay, the fade, the hold.
    ASSERT_EQ(run.frames.size(), size_t(4 + 2 * c.passes + kHoldRetraces));
    size_t first_visible = 0;
    while (first_visible < run.frames.size() && AllBlack(run.frames[first_visible])) ++first_visible;
    ASSERT_EQ(first_visible, 3u);
    const RecordedFrame& silhouette = run.frames[first_visible];
    ASSERT_EQ(silhouette.pixels, fixture.pixels);
    for (uint32_t d = 0; d < kScreenBytes; ++d) {
      const uint8_t* rgb = &silhouette.dac[3 * silhouette.pixels[d]];
      const uint8_t level = silhouette.pixels[d] ? 63 : 0;
      ASSERT_TRUE(rgb[0] == level && rgb[1] == level && rgb[2] == level) << "pixel " << d;
    }
    // The picture's own colours are reached at the retrace after the last pass and held from there to the end.
    // (The pure silhouette palette is there from the silhouette on.)
    if (c.palette != SilhouettePalette()) {
      size_t target_reached = 0;
      while (!std::equal(c.palette.begin(), c.palette.end(), run.frames[target_reached].dac.begin()))
        ++target_reached;
      EXPECT_EQ(target_reached, size_t(4 + 2 * c.passes));
      EXPECT_EQ(run.frames.size() - target_reached, size_t{kHoldRetraces});
    }
    const RecordedFrame& last = run.frames.back();
    EXPECT_EQ(last.pixels, fixture.pixels);
    EXPECT_TRUE(std::equal(c.palette.begin(), c.palette.end(), last.dac.begin()));
    // The two copies meet at column 160 of row 97: byte 0 of the first read, and the byte before it from the
    // end of the second.
    EXPECT_EQ(last.pixels[31200], fixture.pixels[31200]);
    EXPECT_EQ(last.pixels[31199], fixture.pixels[31199]);
  }
}

TEST(IntroPicture, AMissingDataFileEndsTheProgramWithRuntimeError2) {
  const std::string empty = MakeTempDir();
  const ProcessResult result = RunSkyward({"--headless", "--keys", "n", "--machine", "unlimited", "--data", empty});
  std::remove(empty.c_str());
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.out.find("Runtime error 2 at "), std::string::npos) << result.out;
}

}  // namespace
