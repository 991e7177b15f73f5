// The picture as the page draws it: the last frame the host handed to the page, kept beyond the program's end
// so that a page resized afterwards still shows it, and the calls (page_picture.cpp) by which the page, at its
// animation frames, has it placed, painted or scaled by the native code.
#pragma once
#include "display/frame_record.h"

// The frame whose picture the page shows from now on.
void KeepPagePicture(const FrameRecord& frame);
