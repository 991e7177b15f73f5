// A place in the show, as the viewer names it: the start of a part (by the name of its step, as the frame log
// shows it, in any case) or a time of the show (SECONDS or M:SS, with up to three decimals), counted as a whole
// recording counts it, from its first frame at 0. --start-at, --record-from and --record-to take one.
#pragma once
#include <cstdint>
#include <string>

struct ShowPoint {
  int part = -1;                // the part's place in kShowParts, or -1 for a time
  uint64_t frame = UINT64_MAX;  // a time: the video frame shown at that moment (a start) or the first after it
                                // (an end); UINT64_MAX: no point at all
  bool Set() const { return part >= 0 || frame != UINT64_MAX; }
};

// Reads a part's name or a time; end: the point where something ends (the first frame after the time). False
// when the text is neither.
bool ParseShowPoint(const std::string& text, bool end, ShowPoint* point);
// The parts' names, blank-separated, for messages.
std::string PartNames();
// What a bad value is told: neither a part (with the list) nor a time.
std::string ShowPointProblem(const std::string& option, const std::string& value);

// The part of the show at a retrace whose step is step, the part at the retrace before being part: a new part
// starts where a step of kShowParts begins; a part's fade-out belongs to it.
int PartOfStep(const char* step, int part);
// Whether a start point is reached at this retrace, the part then being part.
bool StartReached(const ShowPoint& point, uint64_t retrace, int part);
