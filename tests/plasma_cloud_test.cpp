// The plasma cloud: its random source, the edge-point rule and its clamps, the palette rotation, and the whole
// cloud for one fixed time of day against a second, iterative computation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "display/palette.h"
#include "display/vga.h"
#include "effects/effects.h"
#include "effects/plasma_cloud.h"
#include "host/key_script.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/time_of_day.h"
#include "support/test_support.h"

namespace {

constexpr TimeOfDay kTime{13, 45, 27, 81};  // 13:45:27.81
constexpr uint32_t kSeedOfTime = 27u * 16'777'216u + 81u * 65'536u + 13u * 256u + 45u;

// The seed that the generator turns into next: the generator's multiplier 134,775,813 has the inverse
// 3,645,876,429 modulo 2^32.
uint32_t SeedBefore(uint32_t next) { return (next - 1u) * 3'645'876'429u; }

// The palette as built, from the table of its three ramps.
Palette BuiltCloudPalette() {
  Palette palette{};
  for (int i = 0; i < 64; ++i) {
    const auto up = static_cast<uint8_t>(i), down = static_cast<uint8_t>(63 - i);
    palette[3 * (1 + i) + 1] = palette[3 * (1 + i) + 2] = up;
    palette[3 * (65 + i) + 1] = palette[3 * (65 + i) + 2] = down;
    palette[3 * (129 + i)] = palette[3 * (129 + i) + 2] = up;
  }
  return palette;
}

// The built palette after k rotation steps: entry i shows built entry ((i - 1 + 2k) mod 192) + 1.
Palette CycledPalette(int k) {
  const Palette built = BuiltCloudPalette();
  Palette palette = built;
  for (int i = 1; i <= 192; ++i)
    for (int c = 0; c < 3; ++c) palette[3 * i + c] = built[3 * ((i - 1 + 2 * k) % 192 + 1) + c];
  return palette;
}

// A second computation of the cloud: a plain array, the generator written out again, and the subdivision
// driven by an explicit stack in place of recursion (pre-order: a rectangle, then its four quarters).
struct ReferenceCloud {
  std::vector<uint8_t> screen = std::vector<uint8_t>(kScreenBytes, 0);
  uint32_t seed;
  int visits = 0, edge_points = 0, centres = 0;

  explicit ReferenceCloud(uint32_t start_seed) : seed(start_seed) {
    At(0, 0) = At(319, 199) = At(0, 199) = 190;
    struct Rect { int x1, y1, x2, y2; };
    std::vector<Rect> stack = {{0, 0, 319, 199}};
    while (!stack.empty()) {
      const Rect r = stack.back();
      stack.pop_back();
      ++visits;
      if (r.x2 - r.x1 < 2 && r.y2 - r.y1 < 2) continue;
      const int xm = (r.x1 + r.x2) / 2, ym = (r.y1 + r.y2) / 2;
      Edge(r.x1, r.y1, xm, r.y1, r.x2, r.y1);
      Edge(r.x2, r.y1, r.x2, ym, r.x2, r.y2);
      Edge(r.x1, r.y2, xm, r.y2, r.x2, r.y2);
      Edge(r.x1, r.y1, r.x1, ym, r.x1, r.y2);
      if (At(xm, ym) == 0) {
        At(xm, ym) = static_cast<uint8_t>((At(r.x1, r.y1) + At(r.x2, r.y1) + At(r.x2, r.y2) + At(r.x1, r.y2)) / 4);
        ++centres;
      }
      // Pushed last to first, so that the top-left quarter comes next.
      stack.push_back({r.x1, ym, xm, r.y2});
      stack.push_back({xm, ym, r.x2, r.y2});
      stack.push_back({xm, r.y1, r.x2, ym});
      stack.push_back({r.x1, r.y1, xm, ym});
    }
  }
  uint8_t& At(int x, int y) { return screen[static_cast<size_t>(320 * y + x)]; }
  void Edge(int xa, int ya, int x, int y, int xb, int yb) {
    if (At(x, y) != 0) return;
    seed = seed * 134'775'813u + 1u;
    const int64_t s = static_cast<int32_t>(seed);
    const double r = static_cast<double>(s < 0 ? -s : s) / 2'147'483'648.0;
    const int d = std::abs(xa - xb) + std::abs(ya - yb);
    const double v = std::clamp((At(xa, ya) + At(xb, yb)) / 2.0 + (r - 0.5) * 2 * d, 1.0, 192.0);
    At(x, y) = static_cast<uint8_t>(v);
    ++edge_points;
  }
};

TEST(PlasmaRandom, SeedFromTimeOfDayAndFirstFractions) {
  SetFixedTimeOfDay(kTime);
  SeedRandom();
  EXPECT_EQ(RandomSeed, 458'296'621u);
  EXPECT_EQ(RandomSeed, kSeedOfTime);
  // The new seed read as signed: 617117154, then 3552761195 = -742206101, 2620479256 = -1674488040.
  EXPECT_EQ(RandomFraction(), 617'117'154 / 2'147'483'648.0);
  EXPECT_EQ(RandomSeed, 617'117'154u);
  EXPECT_EQ(RandomFraction(), 742'206'101 / 2'147'483'648.0);
  EXPECT_EQ(RandomFraction(), 1'674'488'040 / 2'147'483'648.0);
}

TEST(PlasmaRandom, RangeEndsAtZeroAndExactlyOne) {
  RandomSeed = SeedBefore(0);
  EXPECT_EQ(RandomFraction(), 0.0);
  RandomSeed = SeedBefore(0x8000'0000u);  // -2^31: its magnitude 2^31 gives exactly 1
  EXPECT_EQ(RandomFraction(), 1.0);
  EXPECT_EQ(RandomSeed, 2'147'483'648u);
  RandomSeed = SeedBefore(0x7FFF'FFFFu);
  EXPECT_EQ(RandomFraction(), 2'147'483'647 / 2'147'483'648.0);
}

TEST(PlasmaEdgePoint, MeanPlusDisplacementWithClamps) {
  struct Case {
    uint8_t a, b;      // the indices at the two ends
    int d;             // the distance between them, 2 or more so the point lies between
    uint32_t next;     // the seed that the point's random number comes from
    bool vertical;     // the ends share a column rather than a row
    uint8_t expected;
  };
  const Case cases[] = {
      {100, 51, 3, 0x4000'0000u, false, 75},   // r = 0.5: the plain mean 75.5, truncated
      {190, 0, 319, 0xC000'0000u, false, 95},  // -2^30 also gives r = 0.5
      {190, 190, 2, 0x6000'0000u, true, 191},  // r = 0.75: 190 + 1
      {1, 1, 4, 0, false, 1},                  // r = 0: 1 - 4, negative, gives 1
      {1, 1, 2, 0x3000'0000u, false, 1},       // r = 0.375: 0.5 would truncate to 0, gives 1
      {192, 192, 2, 0x5000'0000u, false, 192}, // r = 0.625: 192.5 truncates to 192
      {192, 192, 2, 0x6000'0000u, true, 192},  // r = 0.75: exactly 193 gives 192
      {192, 191, 4, 0x8000'0000u, false, 192}, // 195.5 gives 192
      {10, 20, 6, 0x8000'0000u, false, 21},    // r = 1: the full displacement +d
  };
  TestRun run;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.a} << "+" << int{c.b} << " d " << c.d << " seed " << c.next);
    SetGraphicsMode();
    const int16_t xa = 0, ya = 50;
    const auto xb = static_cast<int16_t>(c.vertical ? xa : xa + c.d);
    const auto yb = static_cast<int16_t>(c.vertical ? ya + c.d : ya);
    const auto x = static_cast<int16_t>((xa + xb) / 2), y = static_cast<int16_t>((ya + yb) / 2);
    WriteScreen(static_cast<uint16_t>(320 * ya + xa), c.a);
    WriteScreen(static_cast<uint16_t>(320 * yb + xb), c.b);
    RandomSeed = SeedBefore(c.next);
    SetEdgePoint(xa, ya, x, y, xb, yb);
    EXPECT_EQ(ReadScreen(static_cast<uint16_t>(320 * y + x)), c.expected);
    EXPECT_EQ(RandomSeed, c.next);  // exactly one random number drawn
  }
}

TEST(PlasmaEdgePoint, PointSetAlreadyDrawsNoRandomNumber) {
  TestRun run;
  SetGraphicsMode();
  WriteScreen(320 * 7 + 5, 33);
  RandomSeed = 12345;
  SetEdgePoint(0, 7, 5, 7, 10, 7);
  EXPECT_EQ(RandomSeed, 12345u);
  EXPECT_EQ(ReadScreen(320 * 7 + 5), 33);
}

TEST(PlasmaPalette, RotationMovesColoursDownTwoEntriesAndUploads194Colours) {
  TestRun run;
  SetGraphicsMode();
  Palette palette{};
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = static_cast<uint8_t>(i & 63);
    palette[3 * i + 1] = static_cast<uint8_t>(i >> 6);
    palette[3 * i + 2] = 9;
  }
  const Palette before = palette;
  run.Run([&] { RotatePalette(palette, 1, 192, 1); });

  auto entry = [](const Palette& p, int i) { return std::vector<uint8_t>(&p[3 * i], &p[3 * i + 3]); };
  EXPECT_EQ(entry(palette, 0), entry(before, 0));
  for (int i = 1; i <= 190; ++i) EXPECT_EQ(entry(palette, i), entry(before, i + 2)) << "entry " << i;
  EXPECT_EQ(entry(palette, 191), entry(before, 1));
  EXPECT_EQ(entry(palette, 192), entry(before, 2));
  for (int i = 193; i < 256; ++i) EXPECT_EQ(entry(palette, i), entry(before, i)) << "entry " << i;

  // Colours 0..193 go to the DAC behind two retrace waits; 194..255 keep the mode's default colours.
  EXPECT_EQ(run.frames.size(), 2u);
  EXPECT_TRUE(std::equal(Dac.entries.begin(), Dac.entries.begin() + 3 * 194, palette.begin()));
  EXPECT_TRUE(std::equal(Dac.entries.begin() + 3 * 194, Dac.entries.end(), DefaultPalette.begin() + 3 * 194));
}

TEST(PlasmaCloud, WholeCloudMatchesSecondComputationAndCyclesSixTurns) {
  TestRun run("unlimited", 0, {}, kTime);
  // The DAC's colours 0..193 after each completed step, checked at the first wait of the next step: retrace 3
  // begins step 1 with the palette as built, retrace 2k + 3 begins step k + 1.
  int palette_mismatches = 0;
  run.on_retrace = [&](uint64_t retrace) {
    if (retrace < 3 || retrace % 2 == 0) return;
    const Palette expected = CycledPalette(static_cast<int>(retrace - 3) / 2);
    if (!std::equal(Dac.entries.begin(), Dac.entries.begin() + 3 * 194, expected.begin())) ++palette_mismatches;
  };
  EXPECT_EQ(run.Run(PlasmaCloud), -1);

  // Two retraces for the first upload, then 576 steps of two.
  EXPECT_EQ(run.frames.size(), 2u + 1152u);
  EXPECT_EQ(palette_mismatches, 0);
  const Palette built = BuiltCloudPalette();
  EXPECT_TRUE(std::equal(Dac.entries.begin(), Dac.entries.begin() + 3 * 194, built.begin()));
  EXPECT_TRUE(std::equal(Dac.entries.begin() + 3 * 194, Dac.entries.end(), DefaultPalette.begin() + 3 * 194));

  const ReferenceCloud reference(kSeedOfTime);
  EXPECT_EQ(reference.visits, 151'893);
  // With the three corners, every one of the 64,000 pixels is set once.
  EXPECT_EQ(reference.edge_points, 49'448);
  EXPECT_EQ(reference.centres, 14'549);
  EXPECT_EQ(VideoMemory[320 * 99 + 159], 142);  // the first centre: floor((190 + 0 + 190 + 190) / 4)
  int differing = 0;
  for (uint32_t i = 0; i < kScreenBytes; ++i) differing += VideoMemory[i] != reference.screen[i];
  EXPECT_EQ(differing, 0);
  EXPECT_GE(*std::min_element(VideoMemory + 320, VideoMemory + kScreenBytes), 1);
  EXPECT_LE(*std::max_element(VideoMemory, VideoMemory + kScreenBytes), 192);
}

TEST(PlasmaCloud, KeyEndsTheCyclingAfterTheStepAndTheBuildTakes1To4SecondsOnA486dx2) {
  TestRun run("486dx2", 0, {{0, 'x', ScanCodeOf('x')}}, kTime);
  EXPECT_EQ(run.Run(PlasmaCloud), -1);
  EXPECT_TRUE(KeyWaiting());
  const Palette once = CycledPalette(1);
  EXPECT_TRUE(std::equal(Dac.entries.begin(), Dac.entries.begin() + 3 * 194, once.begin()));

  // The first rotation's two waits are the last two retraces; the build ended in the period before the first.
  ASSERT_GE(run.frames.size(), 4u);
  const uint64_t first_rotation = run.frames.back().retrace - 1;
  // The build takes 1 to 4 s of virtual time on the default machine.
  const uint64_t build_ns = RetraceTimeNs(first_rotation) - RetraceTimeNs(2);
  EXPECT_GE(build_ns, 1'000'000'000u);
  EXPECT_LE(build_ns, 4'000'000'000u);
}

}  // namespace
