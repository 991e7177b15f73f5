// What the monitor shows at one retrace, recorded by the display at the moment of the retrace: the one record
// that every output consumes (the window, the recorder, the frame log, the dumps, screenshots, the web page).
#pragma once
#include <array>
#include <cstdint>

#include "display/vga.h"

struct FrameRecord {
  uint64_t retrace = 0;
  DisplayView view = DisplayView::Text;
  // Graphics views: the 64,000 colour indices as the CRT controller scanned them out (the chained window, or
  // the page at the latched display start), a block transfer that a retrace fell into half done.
  std::array<uint8_t, kScreenBytes> pixels{};
  // Text view: the 80 x 25 cells, the cursor's place and whether the blink shows it at this retrace.
  TextCell cells[kTextRows][kTextColumns]{};
  int cursor_column = 0, cursor_row = 0;
  bool cursor_on = false;
  std::array<uint8_t, 768> dac{};  // 6-bit red, green, blue per entry
  const char* step = "";           // the step of the show (its procedure's name) at this retrace
  // The same view, colours and picture (or text and cursor) as the record of the retrace before: an output
  // has nothing new to show.
  bool same_as_last = false;
  // The same view and picture (or text and cursor) as the record before, whatever the colours: a fade changes
  // only the DAC.
  bool same_screen_as_last = false;
};

// The VGA blinks the text cursor from the vertical retrace: its on/off state changes every 16 frames (FreeVGA,
// "Manipulating the Text-mode Cursor", Cursor Blink Rate), so at 70 Hz it shows for 16 frames and hides for 16.
constexpr uint64_t kCursorBlinkFrames = 16;
constexpr bool CursorShownAt(uint64_t retrace) { return (retrace / kCursorBlinkFrames) % 2 == 0; }

// The text screen as the monitor shows it at retrace r in the text view: the cells and the cursor's place, and
// whether the blink shows the cursor then. Only these fields of frame are written.
void RecordText(FrameRecord& frame, uint64_t retrace);
// Whether two records show the same text: the cells, and the cursor where the blink shows it (a hidden cursor's
// place does not count).
bool SameText(const FrameRecord& a, const FrameRecord& b);
// Whether two records show the same picture: the view, the colours, and the pixels or the text.
bool SamePicture(const FrameRecord& a, const FrameRecord& b);

// The record of the last retrace.
extern FrameRecord ShownFrame;

// Retrace r: the display start written since the last retrace takes effect, the picture of this moment is
// recorded into ShownFrame and handed to the host. The clock calls it at every retrace that it passes.
void DisplayRetrace(uint64_t retrace);
