#include "display/frame_record.h"

#include <algorithm>
#include <cstring>

#include "platform/host.h"

FrameRecord ShownFrame;

void DisplayRetrace(uint64_t retrace) {
  LatchRetrace();
  FrameRecord& frame = ShownFrame;
  frame.retrace = retrace;
  frame.view = ShownView();
  if (frame.view == DisplayView::Text) {
    std::memcpy(frame.cells, TextScreen, sizeof frame.cells);
    frame.cursor_column = Cursor.column;
    frame.cursor_row = Cursor.row;
    frame.cursor_on = CursorShownAt(retrace);
  } else {
    ComposeShownPixels(frame.pixels.data());
  }
  frame.dac = Dac.entries;
  if (Host* host = CurrentHost()) host->OnRetrace(frame);
}
