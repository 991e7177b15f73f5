// The window painter's cost without a window: frame records of a stretch of the show, taken from a headless run,
// painted one after the other at 960 x 720 as the window host paints every retrace. Figures per painted retrace.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/frame_record.h"
#include "host/frame_painter.h"
#include "platform/program_end.h"
#include "platform/show_step.h"
#include "sequencer/demo.h"
#include "support/test_support.h"

namespace {

bool SameFrame(const FrameRecord& a, const FrameRecord& b) {
  return a.view == b.view && a.dac == b.dac && a.pixels == b.pixels &&
         std::memcmp(a.cells, b.cells, sizeof a.cells) == 0 && a.cursor_on == b.cursor_on &&
         a.cursor_column == b.cursor_column && a.cursor_row == b.cursor_row;
}

// The records of `count` retraces from the first one in step `from` (empty: the start of the show), a frame like
// the one before shared with it.
std::vector<std::shared_ptr<const FrameRecord>> ShowFrames(const std::string& from, size_t count) {
  std::vector<ScriptedKey> keys;
  std::string error;
  ParseKeyScript("y 6", &keys, &error);
  std::vector<std::shared_ptr<const FrameRecord>> frames;
  TestRun run("unlimited", 0, keys, TimeOfDay{20, 15, 7, 42});
  run.on_retrace = [&](uint64_t) {
    if (frames.empty() && !from.empty() && from != ShowStep) return;
    if (frames.empty() || !SameFrame(*frames.back(), ShownFrame))
      frames.push_back(std::make_shared<const FrameRecord>(ShownFrame));
    else
      frames.push_back(frames.back());
    if (frames.size() == count) throw ProgramEnd{0};
  };
  run.Run(RunDemo);
  return frames;
}

void PaintFrames(benchmark::State& state, const std::string& from, size_t count) {
  static std::vector<std::shared_ptr<const FrameRecord>> frames;
  frames = ShowFrames(from, count);
  if (frames.size() < count) {
    state.SkipWithError("the show ended early");
    return;
  }
  constexpr int kWidth = 960, kHeight = 720;
  std::vector<uint32_t> picture(static_cast<size_t>(kWidth) * kHeight);
  FramePainter painter;
  painter.Configure(kWidth, kHeight, false);
  size_t rectangles = 0;
  for (auto _ : state) {
    for (const auto& frame : frames) {
      painter.Paint(*frame, picture.data(), kWidth);
      rectangles += painter.Written().size();
    }
    benchmark::DoNotOptimize(picture.data());
  }
  const auto retraces = static_cast<double>(state.iterations() * frames.size());
  state.SetItemsProcessed(static_cast<int64_t>(retraces));
  state.counters["us_per_retrace"] =
      benchmark::Counter(retraces, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["rects_per_retrace"] = static_cast<double>(rectangles) / retraces;
}

// Six seconds of the dot curves, where every retrace changes about 2,800 pixels in all 200 rows.
BENCHMARK_CAPTURE(PaintFrames, dot_curves, std::string("DotCurve"), 420)->Unit(benchmark::kMillisecond);
// The first 40 seconds of the show.
BENCHMARK_CAPTURE(PaintFrames, first_40_s, std::string(), 2800)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
