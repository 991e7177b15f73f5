// The window painter's cost without a window: frame records of a stretch of the show, taken from a headless run,
// painted one after the other at 960 x 720 as the window host paints every retrace. Time per painted retrace:
// 1 / items_per_second.
#include <benchmark/benchmark.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/frame_record.h"
#include "picture/frame.h"
#include "picture/frame_painter.h"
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

// Takes the rectangle of the picture out of the caches, as the X server's reading of the window's shared picture
// after each frame takes it out of the painter's (on x86; elsewhere the uncached stretches are left out).
void Evict(PictureRect rect, const uint32_t* picture, int pitch) {
#ifdef __SSE2__
  constexpr uintptr_t kLine = 64;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const uint32_t* row = picture + static_cast<size_t>(y) * pitch;
    const auto first = reinterpret_cast<uintptr_t>(row + rect.x) & ~(kLine - 1);
    const auto end = reinterpret_cast<uintptr_t>(row + rect.x + rect.width);
    for (uintptr_t line = first; line < end; line += kLine) _mm_clflush(reinterpret_cast<const void*>(line));
  }
  _mm_mfence();
#else
  (void)rect, (void)picture, (void)pitch;
#endif
}

// At 960 x 720 as the window paints, or (own_size) at the picture's own size, as the libretro core paints.
void PaintFrames(benchmark::State& state, const std::string& from, size_t count, bool evict, bool own_size = false) {
  static std::vector<std::shared_ptr<const FrameRecord>> frames;
  frames = ShowFrames(from, count);
  if (frames.size() < count) {
    state.SkipWithError("the show ended early");
    return;
  }
  const int width = own_size ? FrameWidth(*frames.front()) : 960;
  const int height = own_size ? FrameHeight(*frames.front()) : 720;
  std::vector<uint32_t> picture(static_cast<size_t>(width) * height);
  FramePainter painter;
  if (own_size)
    painter.ConfigureFilling(width, height);
  else
    painter.Configure(width, height, false);
  double rectangles = 0, area = 0;
  FrameRecord shown;
  for (auto _ : state) {
    std::chrono::steady_clock::duration painting{};
    for (const auto& frame : frames) {
      // The host paints the record that the display has just written: in the cache.
      shown = *frame;
      const auto start = std::chrono::steady_clock::now();
      const PictureRect painted = painter.Paint(shown, picture.data(), width);
      painting += std::chrono::steady_clock::now() - start;
      rectangles += static_cast<double>(painter.Written().size());
      for (const PictureRect& r : painter.Written()) area += r.width * r.height;
      if (evict) Evict(painted, picture.data(), width);
    }
    state.SetIterationTime(std::chrono::duration<double>(painting).count());
  }
  const auto retraces = static_cast<double>(state.iterations() * frames.size());
  state.SetItemsProcessed(static_cast<int64_t>(retraces));
  state.counters["rects_per_retrace"] = rectangles / retraces;
  state.counters["written_pixels_per_retrace"] = area / retraces;
}

// Six seconds of the dot curves, where every retrace changes about 2,800 pixels in all 200 rows, and the first
// 40 seconds of the show; painted into a picture that the painter has in its cache, and into one that is taken
// out of the caches after each paint.
BENCHMARK_CAPTURE(PaintFrames, dot_curves, std::string("DotCurve"), 420, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintFrames, first_40_s, std::string(), 2800, false)->UseManualTime()->Unit(benchmark::kMillisecond);
// The libretro core's painting of the dot curves at 320 x 200, whose frontend reads the picture next.
BENCHMARK_CAPTURE(PaintFrames, dot_curves_own_size, std::string("DotCurve"), 420, false, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
#ifdef __SSE2__
BENCHMARK_CAPTURE(PaintFrames, dot_curves_uncached, std::string("DotCurve"), 420, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintFrames, first_40_s_uncached, std::string(), 2800, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The longest parts of the show, ten seconds each: a scroll text, the fade of the text screen to black, the end
// animation.
BENCHMARK_CAPTURE(PaintFrames, font_scroller_uncached, std::string("FontScroller1"), 700, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintFrames, fade_out_uncached, std::string("FadeOut"), 700, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintFrames, end_animation_uncached, std::string("EndAnimation"), 700, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The whole show, painted as it runs (its 20,000 records would take 1.3 GB), the picture taken out of the
// cache after each paint: the painter's share of the window's cost over the show.
void PaintShow(benchmark::State& state) {
  std::vector<ScriptedKey> keys;
  std::string error;
  ParseKeyScript("y 6", &keys, &error);
  constexpr int kWidth = 960, kHeight = 720;
  std::vector<uint32_t> picture(static_cast<size_t>(kWidth) * kHeight);
  double retraces = 0, area = 0;
  for (auto _ : state) {
    FramePainter painter;
    painter.Configure(kWidth, kHeight, false);
    std::chrono::steady_clock::duration painting{};
    TestRun run("486dx2", 0, keys, TimeOfDay{20, 15, 7, 42});  // the program's default machine
    run.on_retrace = [&](uint64_t) {
      const auto start = std::chrono::steady_clock::now();
      const PictureRect painted = painter.Paint(ShownFrame, picture.data(), kWidth);
      painting += std::chrono::steady_clock::now() - start;
      for (const PictureRect& r : painter.Written()) area += r.width * r.height;
      Evict(painted, picture.data(), kWidth);
      ++retraces;
    };
    run.Run(RunDemo);
    state.SetIterationTime(std::chrono::duration<double>(painting).count());
  }
  state.SetItemsProcessed(static_cast<int64_t>(retraces));
  state.counters["written_pixels_per_retrace"] = area / retraces;
}
BENCHMARK(PaintShow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

// The whole show at the picture's own size, as the libretro core keeps it for its frontend: each changed frame
// painted over the last one (painted), or converted whole (FrameToRgb, as the core did before); a frame that the
// display found unchanged is left alone.
void ConvertShow(benchmark::State& state, bool painted) {
  std::vector<ScriptedKey> keys;
  std::string error;
  ParseKeyScript("y 6", &keys, &error);
  std::vector<uint32_t> picture(size_t{kTextPixelWidth} * kTextPixelHeight);
  double retraces = 0;
  for (auto _ : state) {
    FramePainter painter;
    ColourTable colours;
    int width = 0, height = 0;
    std::chrono::steady_clock::duration converting{};
    TestRun run("486dx2", 0, keys, TimeOfDay{20, 15, 7, 42});
    run.on_retrace = [&](uint64_t) {
      ++retraces;
      if (ShownFrame.same_as_last) return;
      const auto start = std::chrono::steady_clock::now();
      if (!painted) {
        FrameToRgb(ShownFrame, colours.Of(ShownFrame.dac), picture.data());
      } else {
        if (FrameWidth(ShownFrame) != width || FrameHeight(ShownFrame) != height) {
          width = FrameWidth(ShownFrame);
          height = FrameHeight(ShownFrame);
          painter.ConfigureFilling(width, height);
        }
        painter.Paint(ShownFrame, picture.data(), width);
      }
      converting += std::chrono::steady_clock::now() - start;
    };
    run.Run(RunDemo);
    state.SetIterationTime(std::chrono::duration<double>(converting).count());
  }
  state.SetItemsProcessed(static_cast<int64_t>(retraces));
}
BENCHMARK_CAPTURE(ConvertShow, painted, true)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertShow, whole, false)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
