#include "display/frame_record.h"

#include <algorithm>
#include <cstring>

#include "platform/host.h"

FrameRecord ShownFrame;

void DisplayRetrace(uint64_t retrace) {
  LatchRetrace();
  FrameRecord& frame = ShownFrame;
  frame.retrace = retrace;
  const DisplayView view = ShownView();
  bool same = view == frame.view;
  frame.view = view;
  if (view == DisplayView::Text) {
    const bool cursor_on = CursorShownAt(retrace);
    same = same && std::memcmp(frame.cells, TextScreen, sizeof frame.cells) == 0 && cursor_on == frame.cursor_on &&
           (!cursor_on || (Cursor.column == frame.cursor_column && Cursor.row == frame.cursor_row));
    std::memcpy(frame.cells, TextScreen, sizeof frame.cells);
    frame.cursor_column = Cursor.column;
    frame.cursor_row = Cursor.row;
    frame.cursor_on = cursor_on;
  } else {
    same = ComposeShownPixels(frame.pixels.data()) && same;
  }
  same = same && frame.dac == Dac.entries;
  frame.dac = Dac.entries;
  frame.same_as_last = same;
  if (Host* host = CurrentHost()) host->OnRetrace(frame);
}
