// The dot curve and the elastic dot curve: their tables, the pictures of every page draw, the erase, the retrace
// pacing, the end by key or after 301 double frames, and the colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "display/vga.h"
#include "effects/curve_loop.h"
#include "effects/effects.h"
#include "host/key_script.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/show_step.h"
#include "support/test_support.h"

namespace {

constexpr int kDraws = 602;  // 301 double frames

struct Tables {
  std::array<int, kCurveDots + 1> x{}, y{};
};

// The tables computed afresh, with the angle as a product (i - 1) * step rather than a running sum, and the
// elastic amplitude from the closed form of its triangle wave.
Tables DotTables() {
  Tables t;
  for (int i = 1; i <= kCurveDots; ++i) {
    const double a = (i - 1) * 0.025;
    t.y[i] = static_cast<int>(std::nearbyint(100 * std::sin(a) * std::sin(0.7 * a))) + 100;
    t.x[i] = static_cast<int>(std::nearbyint(std::cos(1.1 * a) * 150 * std::cos(a))) + 160;
  }
  return t;
}

int ElasticAmplitude(int i) {
  if (i == 1) return 50;
  const int t = (i - 2) % 134;  // 49 at entry 2, 116 at entry 69, 49 again at entry 136
  return t <= 67 ? 49 + t : 49 + 134 - t;
}

Tables ElasticTables() {
  Tables t;
  for (int i = 1; i <= kCurveDots; ++i) {
    const double a = (i - 1) * 0.005;
    const double amplitude = ElasticAmplitude(i);
    t.y[i] = static_cast<int>(std::nearbyint(std::sin(1.5132749 * a) * amplitude * 0.7)) + 100;
    t.x[i] = static_cast<int>(std::nearbyint(std::cos(1.1 * a) * amplitude * std::sin(1.7834647 * a) * 1.5)) + 160;
  }
  return t;
}

// What page draw n (1, 2, ...) puts on its page: dot j at column x[j], row y[m] - 1 with
// m = ((n - 1) * step + j - 1) mod 1800 + 1, in colour j mod 256, later dots over earlier ones.
std::vector<uint8_t> PageDraw(const Tables& t, int n, int step) {
  std::vector<uint8_t> picture(kScreenBytes, 0);
  for (int j = 1; j <= kCurveDots; ++j) {
    const int m = ((n - 1) * step + j - 1) % kCurveDots + 1;
    picture[(t.y[m] - 1) * kScreenWidth + t.x[j]] = static_cast<uint8_t>(j % 256);
  }
  return picture;
}

struct Curve {
  const char* name;
  void (*effect)();
  Tables (*tables)();
  int phase_step;
  std::array<uint8_t, 3> entry31;
  int min_x, max_x, min_y, max_y;  // CurveY holds row plus one
  std::vector<std::array<int, 3>> samples;  // entry, CurveX, CurveY
};

const Curve kCurves[] = {
    {"DotCurve", DotCurve, DotTables, 1, {21, 63, 40}, 10, 310, 1, 199,
     {{1, 310, 100}, {4, 309, 100}, {5, 308, 101}, {100, 268, 161}, {450, 193, 3}, {900, 38, 101},
      {1350, 77, 26}, {1800, 218, 106}}},
    {"ElasticCurve", ElasticCurve, ElasticTables, 2, {0, 63, 0}, 38, 294, 20, 181,
     {{1, 160, 100}, {2, 161, 100}, {3, 161, 101}, {69, 252, 140}, {100, 244, 141}, {136, 211, 129},
      {900, 190, 131}, {1800, 206, 164}}},
};

ScriptedKey KeyAt(uint64_t retrace) { return {retrace, 'x', ScanCodeOf('x')}; }

TEST(Curves, TablesMatchTheSampleEntriesTheRangesAndAnIndependentComputation) {
  for (const Curve& curve : kCurves) {
    SCOPED_TRACE(curve.name);
    TestRun run("unlimited", 0, {KeyAt(0)});  // one pass is enough to build the tables
    ASSERT_EQ(run.Run(curve.effect), -1);
    for (const auto& [entry, x, y] : curve.samples) {
      EXPECT_EQ(CurveX[entry], x) << "entry " << entry;
      EXPECT_EQ(CurveY[entry], y) << "entry " << entry;
    }
    const Tables expected = curve.tables();
    int min_x = 1000, max_x = -1000, min_y = 1000, max_y = -1000;
    for (int i = 1; i <= kCurveDots; ++i) {
      ASSERT_EQ(CurveX[i], expected.x[i]) << "entry " << i;
      ASSERT_EQ(CurveY[i], expected.y[i]) << "entry " << i;
      min_x = std::min(min_x, int{CurveX[i]});
      max_x = std::max(max_x, int{CurveX[i]});
      min_y = std::min(min_y, int{CurveY[i]});
      max_y = std::max(max_y, int{CurveY[i]});
    }
    EXPECT_EQ(min_x, curve.min_x);
    EXPECT_EQ(max_x, curve.max_x);
    EXPECT_EQ(min_y, curve.min_y);
    EXPECT_EQ(max_y, curve.max_y);
  }
}

// The real order of the show: the elastic curve starts with the offsets that the dot curve left in DrawnOffsets.
// Every shown frame of both is compared pixel by pixel with the page draw it must hold: black at the first
// retrace, then draw r - 1 at retrace r, so each erase removed exactly the dots of two draws before.
TEST(Curves, EveryShownFrameOfBothEffectsIsThePageDrawBeforeIt) {
  TestRun run("unlimited");
  run.keep_pixels = true;
  ASSERT_EQ(run.Run([] {
    for (const Curve& curve : kCurves) {
      ShowStep = curve.name;
      curve.effect();
      EXPECT_EQ(CurveFrames, 301);
      EXPECT_EQ(Vga.shown_start, 0x0000) << "ends showing page 0";
    }
  }), -1);
  ASSERT_EQ(run.frames.size(), 2u * kDraws);
  for (const Curve& curve : kCurves) {
    SCOPED_TRACE(curve.name);
    const std::vector<const RecordedFrame*> frames = run.FramesOf(curve.name);
    ASSERT_EQ(frames.size(), size_t{kDraws});
    const Tables tables = curve.tables();
    for (int r = 1; r <= kDraws; ++r) {
      const RecordedFrame& frame = *frames[r - 1];
      ASSERT_EQ(frame.view, DisplayView::Unchained);
      const std::vector<uint8_t> expected =
          r == 1 ? std::vector<uint8_t>(kScreenBytes, 0) : PageDraw(tables, r - 1, curve.phase_step);
      ASSERT_EQ(frame.pixels, expected) << "retrace " << r << " of the effect";
    }
    // The DAC: the default palette with entry 31 replaced.
    std::array<uint8_t, 768> dac{};
    std::copy(DefaultPalette.begin(), DefaultPalette.end(), dac.begin());
    std::copy(curve.entry31.begin(), curve.entry31.end(), dac.begin() + 3 * 31);
    EXPECT_TRUE(std::equal(dac.begin(), dac.end(), frames.back()->dac.begin()));
  }
  // In the last shown draw of the elastic curve dot 31 shows the replaced entry and dot 256 is invisible.
  const Tables elastic = ElasticTables();
  const std::vector<uint8_t>& last = run.frames.back().pixels;
  const auto pixel_of_dot = [&](int j) {
    const int m = ((kDraws - 2) * 2 + j - 1) % kCurveDots + 1;
    return last[(elastic.y[m] - 1) * kScreenWidth + elastic.x[j]];
  };
  EXPECT_EQ(pixel_of_dot(31), 31);
  EXPECT_EQ(pixel_of_dot(256), 0);
  // Only the two pages were ever written: planar addresses 8000h up stay as the mode set cleared them.
  for (uint32_t plane = 0; plane < 4; ++plane)
    for (uint32_t a = 0x8000; a < kPlaneBytes; ++a) ASSERT_EQ(VideoMemory[plane * kPlaneBytes + a], 0);
}

// A key ends the effect at the end of the double frame in progress and stays in the buffer. Keys arrive at a
// retrace; with no drawing cost, retrace r is the wait of page draw r.
TEST(Curves, AKeyEndsThePassInProgressAndStaysWaiting) {
  struct Case {
    uint64_t key_retrace;
    size_t retraces;
  };
  const Case cases[] = {{0, 2}, {1, 2}, {2, 2}, {101, 102}, {102, 102}, {103, 104}, {602, 602}};
  for (const Curve& curve : kCurves) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(curve.name) + " key at retrace " + std::to_string(c.key_retrace));
      TestRun run("unlimited", 0, {KeyAt(c.key_retrace)});
      bool key_waiting = false;
      ASSERT_EQ(run.Run([&] {
        curve.effect();
        key_waiting = KeyWaiting();
      }), -1);
      EXPECT_EQ(run.frames.size(), c.retraces);
      EXPECT_EQ(CurveFrames, c.retraces / 2);
      EXPECT_TRUE(key_waiting);
    }
  }
}

// The shown page at every retrace. On the default machine every page draw fits in one retrace period: 602 waits,
// one per retrace, the shown page alternating from the first retrace on. On a 386sx a page draw takes longer than
// a retrace period: after the two retraces that pass while the unchained mode set clears the four planes
// (36.7 ms), the shown page changes every second retrace, one page per two.
TEST(Curves, EachPageDrawTakesOneRetraceOnA486dx2AndTwoOnA386sx) {
  const struct {
    const char* machine;
    size_t clearing, per_page;  // the retraces of the mode set's clear, the retraces of one page
  } machines[] = {{"486dx2", 0, 1}, {"386sx", 2, 2}};
  for (const auto& machine : machines) {
    for (const Curve& curve : kCurves) {
      SCOPED_TRACE(std::string(machine.machine) + ", " + curve.name);
      TestRun run(machine.machine);
      std::vector<uint16_t> shown_starts;
      run.on_retrace = [&](uint64_t) { shown_starts.push_back(Vga.shown_start); };
      ASSERT_EQ(run.Run(curve.effect), -1);
      ASSERT_EQ(shown_starts.size(), machine.clearing + machine.per_page * kDraws);
      for (size_t r = 1; r <= shown_starts.size(); ++r) {
        const bool page1 = r > machine.clearing && (r - machine.clearing - 1) / machine.per_page % 2 == 0;
        ASSERT_EQ(shown_starts[r - 1], page1 ? 0x4000 : 0x0000) << "retrace " << r;
      }
    }
  }
}

// What the last page draw costs after its wait, on a machine where every port access and every byte costs 1 ns:
// 1800 erases and 1800 plots, each one map-mask write and one byte, and no clear of the page.
TEST(Curves, APageDrawIsOneMaskWriteAndOneByteForEachErasedAndPlottedDot) {
  static const MachineProfile kUnitCosts{"unit", 1, 1, 1, 1, 1, 1};
  for (const Curve& curve : kCurves) {
    SCOPED_TRACE(curve.name);
    TestRun run("unlimited");
    uint64_t after_last_wait_ns = 0;
    ASSERT_EQ(run.Run([&] {
      Machine = &kUnitCosts;
      curve.effect();
      after_last_wait_ns = ClockNs - RetraceTimeNs(kDraws);
    }), -1);
    EXPECT_EQ(run.frames.size(), size_t{kDraws});
    EXPECT_EQ(after_last_wait_ns, 2u * 2 * kCurveDots);
  }
}

// The whole program, headless: the frame log names each curve's step at exactly its 602 page draws (the fade-out
// after it has a step of its own).
TEST(Curves, TheFrameLogOfAHeadlessRunHas602FramesOfEachCurve) {
  const std::string dir = MakeTempDir();
  const std::string log = dir + "/frames.log";
  const ProcessResult result = RunSkyward(
      {"--headless", "--keys", "n", "--machine", "unlimited", "--data", SKYWARD_DATA_DIR, "--frame-log", log});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::ifstream in(log);
  int dot = 0, elastic = 0;
  for (std::string line; std::getline(in, line);) {
    const std::string step = line.substr(line.find_last_of(' ') + 1);
    dot += step == "DotCurve";
    elastic += step == "ElasticCurve";
  }
  EXPECT_EQ(dot, kDraws);
  EXPECT_EQ(elastic, kDraws);
  std::remove(log.c_str());
  std::remove(dir.c_str());
}

}  // namespace
