// The palette services: pass counts, frames per pass, exact arrival, the split uploads.
#include <gtest/gtest.h>

#include "display/palette.h"
#include "display/vga.h"
#include "platform/clock.h"
#include "support/test_support.h"

namespace {
size_t FadeFrames(const Palette& from, const Palette& to) {
  TestRun run;
  CurrentPalette = from;
  TargetPalette = to;
  FadeToTarget();
  EXPECT_EQ(CurrentPalette, to);
  EXPECT_TRUE(std::equal(to.begin(), to.end(), Dac.entries.begin()));
  return run.frames.size();
}
}  // namespace

TEST(Fade, TwoFramesForEachUnitOfTheLargestDistance) {
  Palette black{}, white{}, mixed{};
  white.fill(63);
  mixed.fill(10);
  mixed[700] = 15;  // the largest distance to 10s is 5
  Palette tens{};
  tens.fill(10);
  EXPECT_EQ(FadeFrames(white, black), 126u);
  EXPECT_EQ(FadeFrames(black, white), 126u);
  EXPECT_EQ(FadeFrames(mixed, tens), 10u);
  EXPECT_EQ(FadeFrames(black, black), 2u);  // at least one pass and one upload
}

TEST(Fade, FadeOutOnABlackDacMakesOnePassAndChangesNothing) {
  TestRun run;
  SetGraphicsMode();
  Dac.entries.fill(0);
  FadeOut();
  EXPECT_EQ(run.frames.size(), 2u);
  for (uint8_t c : Dac.entries) EXPECT_EQ(c, 0);
}

TEST(Fade, FadeOutInTextModeFadesTheTextScreen) {
  TestRun run;
  SetTextMode();
  FadeOut();
  EXPECT_EQ(run.frames.size(), 126u);  // text white 3Fh is 63 units from black
  for (uint8_t c : Dac.entries) EXPECT_EQ(c, 0);
  EXPECT_EQ(run.frames.back().view, DisplayView::Text);
}

TEST(Upload, SplitPortionsFollowTheirOwnRetraces) {
  TestRun run;
  run.keep_pixels = true;
  SetGraphicsMode();
  Dac.entries.fill(0);
  Palette palette;
  palette.fill(33);
  UploadPalette(palette, 194, 126);
  ASSERT_EQ(run.frames.size(), 2u);
  // At the first retrace nothing is written yet; at the second colours 0..125 are.
  EXPECT_EQ(run.frames[0].dac[3 * 125], 0);
  EXPECT_EQ(run.frames[1].dac[3 * 125], 33);
  EXPECT_EQ(run.frames[1].dac[3 * 126], 0);
  EXPECT_EQ(Dac.entries[3 * 193 + 2], 33);
  EXPECT_EQ(Dac.entries[3 * 194], 0);  // colours from 194 keep what the DAC held
  UploadPalette(palette, 256, 256);   // all colours behind one wait
  EXPECT_EQ(run.frames.size(), 3u);
  EXPECT_EQ(Dac.entries[767], 33);
}
