// The VGA model: DAC ports and their word forms, the unchained view and its pages, the mode sets, retraces.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

#include "display/frame_record.h"
#include "display/vga.h"
#include "platform/clock.h"
#include "support/test_support.h"

TEST(Dac, WordWriteToIndexPortCarriesTheFirstRed) {
  TestRun run;
  SetGraphicsMode();
  OutWord(0x3C8, 0 | 63 << 8);     // index 0, red 63
  OutWord(0x3C9, 0 | 0xAB << 8);   // green 0; the high byte goes to 3CAh
  OutWord(0x3C9, 0 | 0xCD << 8);   // blue 0
  EXPECT_EQ(Dac.entries[0], 63);
  EXPECT_EQ(Dac.entries[1], 0);
  EXPECT_EQ(Dac.entries[2], 0);
  EXPECT_EQ(Dac.write_index, 1);
  EXPECT_EQ(Dac.write_component, 0);
  OutByte(0x3C9, 0xFF);  // only the low six bits count
  EXPECT_EQ(Dac.entries[3], 63);
}

TEST(Dac, ReadBackGivesTheStandardTables) {
  TestRun run;
  auto read_all = [](int entries) {
    std::vector<uint8_t> values;
    OutByte(0x3C7, 0);
    for (int i = 0; i < 3 * entries; ++i) values.push_back(InByte(0x3C9));
    return values;
  };
  SetGraphicsMode();
  EXPECT_EQ(read_all(256), std::vector<uint8_t>(DefaultPalette.begin(), DefaultPalette.end()));
  SetTextMode();
  EXPECT_EQ(read_all(64), std::vector<uint8_t>(TextPalette.begin(), TextPalette.end()));
  // A few entries named by the BIOS tables.
  auto entry = [](const uint8_t* table, int i) { return std::vector<int>{table[3 * i], table[3 * i + 1], table[3 * i + 2]}; };
  EXPECT_EQ(entry(DefaultPalette.data(), 6), (std::vector<int>{0x2A, 0x15, 0x00}));
  EXPECT_EQ(entry(DefaultPalette.data(), 40), (std::vector<int>{0x3F, 0x00, 0x00}));
  EXPECT_EQ(entry(DefaultPalette.data(), 55), (std::vector<int>{0x00, 0x10, 0x3F}));
  EXPECT_EQ(entry(DefaultPalette.data(), 31), (std::vector<int>{0x3F, 0x3F, 0x3F}));
  EXPECT_EQ(entry(DefaultPalette.data(), 250), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(entry(TextPalette.data(), 0x14), (std::vector<int>{0x2A, 0x15, 0x00}));
  EXPECT_EQ(entry(TextPalette.data(), 0x3F), (std::vector<int>{0x3F, 0x3F, 0x3F}));
}

TEST(Unchained, ModeSetLeavesTheRegistersAndClearsAllPlanes) {
  TestRun run;
  SetGraphicsMode();
  for (uint32_t i = 0; i < 64000; ++i) WriteScreen(static_cast<uint16_t>(i), 7);
  SetUnchainedMode();
  EXPECT_EQ(Vga.graphics[0x05], 0x40);
  EXPECT_EQ(Vga.graphics[0x06], 0x05);
  EXPECT_EQ(Vga.sequencer[0x04], 0x06);
  EXPECT_EQ(Vga.crtc[0x14], 0x00);
  EXPECT_EQ(Vga.crtc[0x17], 0xE3);
  EXPECT_EQ(ShownView(), DisplayView::Unchained);
  for (uint8_t byte : VideoMemory) ASSERT_EQ(byte, 0);
}

TEST(Unchained, MapMaskAndDisplayStartSelectWhatIsShown) {
  TestRun run;
  run.keep_pixels = true;
  SetGraphicsMode();
  SetUnchainedMode();
  // Pixel (5, 2) of page 1: plane 1, planar address 4000h + 160 + 1.
  SetMapMask(1 << 1);
  WritePlanes(0x4000 + 2 * 80 + 1, 9);
  SetMapMask(0x0F);
  WritePlanes(0x0000, 3);  // pixels 0..3 of page 0, all four planes
  SetDisplayStart(0x40);
  WaitRetraceStart();
  ASSERT_FALSE(run.frames.empty());
  const RecordedFrame& page1 = run.frames.back();
  EXPECT_EQ(page1.pixels[2 * 320 + 5], 9);
  EXPECT_EQ(page1.pixels[0], 0);
  // Drawing into page 0 now is not seen until the start is set back and the next retrace comes.
  SetMapMask(1);
  WritePlanes(1, 4);  // pixel (4, 0) of page 0
  WaitRetraceStart();
  EXPECT_EQ(run.frames.back().pixels[4], 0);
  SetDisplayStart(0x00);
  WaitRetraceStart();
  const RecordedFrame& page0 = run.frames.back();
  EXPECT_EQ(page0.pixels[0], 3);
  EXPECT_EQ(page0.pixels[3], 3);
  EXPECT_EQ(page0.pixels[4], 4);
  EXPECT_EQ(page0.pixels[2 * 320 + 5], 0);
}

TEST(Chained, UnseenMemoryAcceptsWritesAndBlocksWrap) {
  TestRun run;
  SetGraphicsMode();
  WriteScreen(65535, 5);
  EXPECT_EQ(ReadScreen(65535), 5);
  const uint8_t source[4] = {1, 2, 3, 4};
  CopyToScreen(65534, source, 4);  // wraps at 64 KB, as the window offset does
  EXPECT_EQ(ReadScreen(65535), 2);
  EXPECT_EQ(ReadScreen(0), 3);
  EXPECT_EQ(ReadScreen(1), 4);
}

// A host skips the frames that show nothing new: each retrace's record says whether the picture (view, colours,
// pixels, text and the cursor as the blink shows it) is the one of the retrace before, and in a graphics view
// which bands of rows changed (every band after a retrace that recorded no graphics picture).
TEST(Retrace, TheRecordSaysWhenNothingShownChanged) {
  TestRun run;
  const uint8_t pixel[1] = {1};
  const std::vector<int> all = [] {
    std::vector<int> bands(kRowBands);
    std::iota(bands.begin(), bands.end(), 0);
    return bands;
  }();
  const struct {
    const char* what;
    std::function<void()> change;
    bool unchanged;
    std::vector<int> bands;  // changed, in a graphics view
  } steps[] = {
      {"mode 13h set", [] { SetGraphicsMode(); }, false, all},
      {"nothing", [] {}, true, {}},
      {"a pixel written with its own colour", [] { WriteScreen(100, 0); }, true, {}},
      {"a pixel written", [] { WriteScreen(100, 5); }, false, {0}},
      {"pixels of rows 40 and 199", [] { WriteScreen(320 * 40 + 7, 5), WriteScreen(320 * 199 + 319, 5); }, false,
       {5, 24}},
      {"memory past the picture", [&] { CopyToScreen(64100, pixel, 1); }, true, {}},
      {"a DAC entry", [] { SetPaletteEntry(5, 1, 2, 3); }, false, {}},
      {"the same DAC entry again", [] { SetPaletteEntry(5, 1, 2, 3); }, true, {}},
      {"unchained mode set", [] { SetUnchainedMode(); }, false, {0, 5, 24}},
      {"the page not shown", [] { WritePlanes(0x4000 + 7, 9); }, true, {}},
      {"the page shown", [] { WritePlanes(8, 9); }, false, {0}},
      {"a pixel of row 100", [] { WritePlanes(80 * 100 + 79, 9); }, false, {12}},
      {"the display start", [] { SetDisplayStart(0x40); }, false, {0, 12}},
      {"a start whose rows wrap at 64 KB", [] { SetDisplayStart(0xFF); }, false, {0, 13}},
      {"nothing with wrapping rows", [] {}, true, {}},
      {"a wrapped row", [] { WritePlanes(0x0005, 4); }, false, {0}},
      {"a row of band 1 after the wrap", [] { WritePlanes(0x0180 + 5, 4); }, false, {1}},
      {"text mode set", [] { SetTextMode(); }, false, {}},
      {"mode 13h set again", [] { SetGraphicsMode(); }, false, all},
      {"text mode set again", [] { SetTextMode(); }, false, {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    WaitRetrace();
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(run.frames.back().unchanged, step.unchanged);
    if (ShownFrame.view == DisplayView::Text) continue;
    std::vector<int> changed;
    for (int band = 0; band < kRowBands; ++band)
      if (ShownFrame.band_changed[band]) changed.push_back(band);
    EXPECT_EQ(changed, step.bands);
  }
  // Text: a cell, the cursor's blink, and a move of the cursor only while the blink shows it.
  TextScreen[3][3].character = 'x';
  WaitRetrace();
  EXPECT_FALSE(run.frames.back().unchanged);
  for (int i = 0; i < 40; ++i) {
    const uint64_t next = run.frames.back().retrace + 1;
    const bool blinks = CursorShownAt(next) != CursorShownAt(next - 1);
    const bool moves = i % 3 == 0;
    if (moves) Cursor.column = (Cursor.column + 1) % kTextColumns;
    WaitRetrace();
    SCOPED_TRACE(next);
    EXPECT_EQ(run.frames.back().unchanged, !blinks && !(moves && CursorShownAt(next)));
  }
}

TEST(Retrace, EachWaitEndsInItsOwnRetrace) {
  TestRun run;  // no cost: waits alone move the clock
  WaitRetrace();
  EXPECT_EQ(ClockNs, RetraceTimeNs(1));
  WaitRetrace();
  EXPECT_EQ(ClockNs, RetraceTimeNs(2));
  WaitRetraceStart();
  EXPECT_EQ(ClockNs, RetraceTimeNs(3));
  ASSERT_EQ(run.frames.size(), 3u);
  EXPECT_EQ(run.frames[2].retrace, 3u);
}

// A full clear between two waits: 8.96 ms on a 486dx2, within one retrace period; 35.8 ms on a 386sx, so two
// retraces pass during the fill and the wait after it ends at the fourth.
TEST(Retrace, AFullClearFitsInOneRetraceOnA486dx2AndWorkLongerMakesTheWaitLonger) {
  for (const auto& [machine, retraces] : {std::pair{"486dx2", 2u}, std::pair{"386sx", 4u}}) {
    SCOPED_TRACE(machine);
    TestRun run(machine);
    SetGraphicsMode();
    WaitRetrace();
    FillScreen(0, 1, 64000);
    WaitRetrace();
    EXPECT_EQ(ClockNs, RetraceTimeNs(retraces));
    ASSERT_EQ(run.frames.size(), size_t{retraces});
    // The retraces inside the fill show it half done: tearing, as on the real machine.
    if (retraces == 4) {
      EXPECT_NE(run.frames[1].screen_crc, run.frames[3].screen_crc);
    }
  }
}

TEST(TextMode, FadedTextComesBackAfterTheModeSet) {
  TestRun run;
  SetTextMode();
  Dac.entries.fill(0);
  SetTextMode();
  EXPECT_EQ(Dac.entries[3 * 7], 0x2A);  // text colour 7 is visible again
  EXPECT_EQ(ShownView(), DisplayView::Text);
}

// The text cursor blinks from the vertical retrace: shown for 16 retraces, hidden for 16, from the program's start.
TEST(Retrace, TheCursorBlinksSixteenRetracesOnAndSixteenOff) {
  TestRun run;
  std::string phases;
  run.on_retrace = [&phases](uint64_t) { phases += ShownFrame.cursor_on ? '1' : '0'; };
  for (int i = 0; i < 70; ++i) WaitRetrace();
  EXPECT_EQ(phases, "111111111111111"
                    "0000000000000000"
                    "1111111111111111"
                    "0000000000000000"
                    "1111111");
}
