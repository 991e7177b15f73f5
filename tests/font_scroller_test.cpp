// The font scroller: glyph look-up, the strip's columns in every frame, the flag's rows and its self-erasing,
// the run's length, the key, the work memory, and the frame counts of the three texts in the whole program.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "display/vga.h"
#include "effects/effects.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/files.h"
#include "sequencer/demo.h"
#include "support/test_support.h"

namespace {

constexpr uint32_t kSlotBytes = 507 * 128;
constexpr uint16_t kBlank = 29870;

// The flag's wave, entries 1..61, as they must come out of the accumulated angle.
constexpr int kWave[61] = {9,  9,  9,  9,  8,  8,  7,  7,  6,  5,  5,  4,  3,  2,  1,  0,  -1, -2, -3, -4, -4,
                           -5, -6, -7, -7, -8, -8, -9, -9, -9, -9, -9, -9, -9, -8, -8, -7, -7, -6, -5, -5, -4,
                           -3, -2, -1, 0,  1,  2,  3,  4,  4,  5,  6,  7,  7,  8,  8,  9,  9,  9,  9};

uint8_t Noise(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 73856093u ^ y * 19349663u ^ seed * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<uint8_t>(h);
}

// A skyward.002 of two slots: a font picture and a band picture of noise, so that every column of every glyph
// and every band row can be told apart, each with its own palette.
struct ScrollerData {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(2 * kSlotBytes);
  std::string folder = MakeTempDir();

  explicit ScrollerData(size_t file_bytes = 2 * kSlotBytes) {
    for (uint32_t slot = 0; slot < 2; ++slot) {
      uint8_t* picture = bytes.data() + slot * kSlotBytes;
      for (uint32_t i = 0; i < 768; ++i) picture[32 + i] = static_cast<uint8_t>((i * 7 + slot * 11) % 64);
      for (uint32_t p = 0; p < 64000; ++p) picture[800 + p] = Noise(p % 320, p / 320, slot);
    }
    WriteBytes(folder + "/skyward.002", {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(file_bytes)});
  }
  const uint8_t* Font() const { return bytes.data(); }
  const uint8_t* Band() const { return bytes.data() + kSlotBytes; }
};

// The screen of frame `frame` of a run (counted from 0): the strip of glyph step 1 + frame / 10 at shift
// 3 (frame mod 10), black rows 30..37, the band, and below it nothing but the flag of the phase drawn after the
// frame before. `glyphs` holds the glyph offset of every text position from 1 (index 0 unused).
std::vector<uint8_t> ExpectedFrame(const ScrollerData& data, const std::vector<uint16_t>& glyphs, int frame) {
  std::vector<uint8_t> expected(64000, 0);
  const int start = 1 + frame / 10, shift = 3 * (frame % 10);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 320; ++x) {
      const int column = x + shift;
      expected[320 * y + x] = data.Font()[glyphs[start + column / 30] + 320 * y + column % 30];
    }
  std::memcpy(&expected[320 * 38], data.Band() + 800 + 320 * 37, 320 * 38);
  if (frame > 0) {
    const int phase = (frame - 1) % 61;
    for (int c = 0; c < 44; ++c) {
      const int x = 75 + 4 * c, y = 95 + kWave[(phase + c) % 61];
      for (int n = 0; n < 24; ++n) expected[320 * (y + 1 + 4 * n) + x + 1] = n < 8 ? 40 : n < 16 ? 22 : 72;
    }
  }
  return expected;
}

// The first pixel from row first_row on where the screen differs, or "".
std::string Difference(int frame, const uint8_t* screen, const std::vector<uint8_t>& expected, int first_row = 0) {
  for (int i = 320 * first_row; i < 64000; ++i)
    if (screen[i] != expected[i]) {
      std::ostringstream what;
      what << "frame " << frame << " pixel (" << i % 320 << ", " << i / 320 << ") is " << int{screen[i]}
           << ", expected " << int{expected[i]};
      return what.str();
    }
  return {};
}

std::string CheckFrame(const ScrollerData& data, const std::vector<uint16_t>& glyphs, int frame,
                       const uint8_t* screen) {
  return Difference(frame, screen, ExpectedFrame(data, glyphs, frame));
}

// Runs the scroller on a text and checks every frame as it is shown. Returns the number of frames.
int RunAndCheck(TestRun& run, const ScrollerData& data, const std::string& text, std::vector<uint16_t> glyphs) {
  glyphs.resize(256, kBlank);
  ScrollText = text;
  const size_t first = run.frames.size();
  std::string failure;
  run.on_retrace = [&](uint64_t) {
    if (failure.empty())
      failure = CheckFrame(data, glyphs, static_cast<int>(run.frames.size() - first - 1), VideoMemory);
  };
  EXPECT_EQ(run.Run(FontScroller), -1);
  run.on_retrace = nullptr;
  EXPECT_EQ(failure, "") << "text \"" << text << "\"";
  return static_cast<int>(run.frames.size() - first);
}

TEST(FontScroller, LooksUpGlyphsAndScrollsThreePixelsAFrame) {
  ScrollerData data;
  TestRun run;
  SetDataFolder(data.folder);
  // Position 1 is unlisted with nothing before it (the blank); the digit 2 lies one row below the grid; a
  // capital after b and a per cent sign after x repeat the glyph before them; the digit 0 is not listed either.
  const std::vector<uint16_t> glyphs = {0,     kBlank, 20530, 830,   830,   20090, 20090, 10400,
                                        29840, 29750,  20000, 29600, 29600, 29810};
  EXPECT_EQ(RunAndCheck(run, data, "A2bBx%k?\"u50.", glyphs), 20);
  // The font picture's palette is in the DAC.
  for (int i = 0; i < 768; ++i) ASSERT_EQ(Dac.entries[i], data.Font()[32 + i]) << i;
}

TEST(FontScroller, RunsTenFramesPerGlyphStepAndShowsBlanksPastAShortText) {
  ScrollerData data;
  TestRun run;
  SetDataFolder(data.folder);
  const uint32_t free_paragraphs = FreeParagraphs();
  struct Case {
    std::string text;
    int frames;
  };
  // Texts of the letters a to j, whose glyphs are the top row of the font: 800 + 30 (letter - 'a').
  for (const Case& c : {Case{"", 10}, Case{"ab", 10}, Case{"abcdefghija", 10}, Case{"abcdefghijab", 10},
                        Case{"abcdefghijabc", 20}, Case{std::string(30, 'j'), 190}}) {
    std::vector<uint16_t> glyphs = {0};
    for (char ch : c.text) glyphs.push_back(static_cast<uint16_t>(800 + 30 * (ch - 'a')));
    EXPECT_EQ(RunAndCheck(run, data, c.text, glyphs), c.frames) << c.text;
    EXPECT_EQ(FreeParagraphs(), free_paragraphs);
  }
}

// The sequencer's first text on the default machine: one frame per retrace throughout, each frame's text the
// frame before moved left by 3 pixels, the flag in step, and the first and last frames as the text's ends give.
TEST(FontScroller, KeepsOneFramePerRetraceOnTheDefaultMachine) {
  ScrollerData data;
  TestRun run("486dx2");
  SetDataFolder(data.folder);
  ScrollText = kScrollText1;
  ASSERT_EQ(ScrollText.size(), 242u);
  std::vector<uint8_t> previous(64000), first, last;
  const std::vector<uint16_t> no_text(256, kBlank);  // for the band and the flag below the text
  std::string failure;
  run.on_retrace = [&](uint64_t retrace) {
    const int frame = static_cast<int>(run.frames.size() - 1);
    if (failure.empty() && retrace != static_cast<uint64_t>(frame + 1)) failure = "retrace skipped";
    for (int y = 0; failure.empty() && y < 30 && frame > 0; ++y)
      if (std::memcmp(VideoMemory + 320 * y, &previous[320 * y + 3], 317) != 0)
        failure = "frame " + std::to_string(frame) + " is not the frame before moved by 3";
    if (failure.empty()) failure = Difference(frame, VideoMemory, ExpectedFrame(data, no_text, frame), 30);
    previous.assign(VideoMemory, VideoMemory + 64000);
    if (frame == 0) first = previous;
    last = previous;
  };
  EXPECT_EQ(run.Run(FontScroller), -1);
  EXPECT_EQ(failure, "");
  ASSERT_EQ(run.frames.size(), 2310u);

  // Positions 1 to 7 are blanks, 8 to 11 "nice"; the text ends in a full stop and eleven blanks.
  std::vector<uint16_t> glyphs(256, kBlank);
  glyphs[8] = 10490, glyphs[9] = 1040, glyphs[10] = 860, glyphs[11] = 920;
  glyphs[231] = 29810;
  EXPECT_EQ(CheckFrame(data, glyphs, 0, first.data()), "");
  EXPECT_EQ(CheckFrame(data, glyphs, 2309, last.data()), "");
}

TEST(FontScroller, NoticesAKeyAfterTheGlyphStepAndLeavesItWaiting) {
  ScrollerData data;
  TestRun run;
  SetDataFolder(data.folder);
  const uint32_t free_paragraphs = FreeParagraphs();
  const std::vector<uint16_t> glyphs(256, kBlank);
  for (const auto& [key_retrace, frames] : std::map<uint64_t, int>{{10, 10}, {11, 20}, {25, 30}}) {
    const uint64_t base = run.frames.size();
    ScrollText = std::string(40, ' ');
    run.on_retrace = [&, key_retrace = key_retrace](uint64_t retrace) {
      if (retrace == base + key_retrace) PushKey(' ', 0x39);
    };
    EXPECT_EQ(run.Run(FontScroller), -1);
    EXPECT_EQ(run.frames.size() - base, static_cast<size_t>(frames)) << "key at frame " << key_retrace;
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(FreeParagraphs(), free_paragraphs);
    FlushKeyboard();
  }
  // The next call starts again at phase 0 and position 1.
  EXPECT_EQ(RunAndCheck(run, data, std::string(13, ' '), glyphs), 20);
}

TEST(FontScroller, ShowsWhatAShortDataFileHeld) {
  ScrollerData data(100 * 128);  // the font picture ends in row 37, the band is not there at all
  TestRun run;
  SetDataFolder(data.folder);
  ScrollText = kScrollText2;
  EXPECT_EQ(run.Run(FontScroller), -1);
  EXPECT_EQ(run.frames.size(), 2330u);
}

// The whole program without music, on a machine without cost and on the default one: the three runs show
// 10 (n - 11) frames, one per retrace.
TEST(FontScroller, RunsItsFramesInTheWholeShow) {
  for (const char* machine : {"unlimited", "486dx2"}) {
    SCOPED_TRACE(machine);
    const std::string log = MakeTempDir() + "/frames.log";
    const ProcessResult result =
        RunSkyward({"--headless", "--keys", "n", "--machine", machine, "--frame-log", log});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::map<std::string, int> frames;
    std::istringstream lines(ReadTextFile(log));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line[0] != '#') frames[line.substr(line.rfind(' ') + 1)]++;
    EXPECT_EQ(frames["FontScroller1"], 2310);
    EXPECT_EQ(frames["FontScroller2"], 2330);
    EXPECT_EQ(frames["FontScroller3"], 2270);
  }
}

}  // namespace
