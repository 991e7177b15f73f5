/*
 * Captures the adapter's state at a retrace and tells whether it differs from what was recorded
 * before. DisplayRetrace overwrites the single ShownFrame in place, so a comparison with the old
 * contents must come before the write that replaces them. The host is called last, once the flags
 * and the step are set.
 */
#include "display/frame_record.h"

#include <algorithm>
#include <cstring>

#include "platform/host.h"
#include "platform/show_step.h"

FrameRecord ShownFrame;

void RecordText(FrameRecord& frame, uint64_t retrace) {
  std::memcpy(frame.cells, TextScreen, sizeof frame.cells);
  frame.cursor_column = Cursor.column;
  frame.cursor_row = Cursor.row;
  frame.cursor_on = CursorShownAt(retrace);
}

bool SameText(const FrameRecord& a, const FrameRecord& b) {
  return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0 && a.cursor_on == b.cursor_on &&
         (!a.cursor_on || (a.cursor_column == b.cursor_column && a.cursor_row == b.cursor_row));
}

bool SamePicture(const FrameRecord& a, const FrameRecord& b) {
  if (a.view != b.view || a.dac != b.dac) return false;
  return a.view == DisplayView::Text ? SameText(a, b) : a.pixels == b.pixels;
}

void DisplayRetrace(uint64_t retrace) {
  // Must precede the recording, which reads the latched start; otherwise a page flip would appear
  // one retrace late.
  LatchRetrace();
  FrameRecord& frame = ShownFrame;
  frame.retrace = retrace;
  const DisplayView view = ShownView();
  bool same = view == frame.view;
  frame.view = view;
  Host* host = CurrentHost();
  // For a picture the host does not want, cells, pixels and DAC keep their older contents, and the
  // next recorded retrace is compared with those.
  if (host && !host->SeesPicture(retrace, ShowStep)) {
    frame.same_as_last = false;
    frame.step = ShowStep;
    host->OnRetrace(frame);
    return;
  }
  if (view == DisplayView::Text) {
    static FrameRecord text;  // the text of this retrace, before it is compared with the last one's
    RecordText(text, retrace);
    same = same && SameText(frame, text);
    RecordText(frame, retrace);
  } else {
    same = ComposeShownPixels(frame.pixels.data()) && same;
  }
  // Taken before the colours count: one DAC component going from 10 to 9 clears only same_as_last.
  frame.same_screen_as_last = same;
  same = same && frame.dac == Dac.entries;
  frame.dac = Dac.entries;
  frame.same_as_last = same;
  frame.step = ShowStep;
  if (host) host->OnRetrace(frame);
}
