// The picture as the page draws it: the last frame the host handed to the page, kept beyond the program's end
// so that a page resized afterwards still shows it. The page's own calls (page_picture.cpp) place, paint or
// scale it by the native code at the page's animation frames, and give the largest size of each data file.
#pragma once
#include "display/frame_record.h"

// The frame whose picture the page shows from now on.
void KeepPagePicture(const FrameRecord& frame);
