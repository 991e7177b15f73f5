// Places in the show named on the command line (--start-at, --record-from, --record-to): the start or end of a
// part, by its step name as the frame log writes it (any case), or a time of the show as a whole recording
// counts it (83.5, 1:23.5); and the part of the show that each retrace belongs to.
#pragma once
#include <cstdint>
#include <string>

struct ShowPoint {
  int part = -1;  // a part: its place in kShowParts
  // A time: its milliseconds from the first retrace, and the video frame (retrace - 1) shown at that moment (a
  // start) or the first after it (an end). UINT64_MAX when no place was given.
  uint64_t ms = 0;
  uint64_t frame = UINT64_MAX;
  bool Set() const { return part >= 0 || frame != UINT64_MAX; }
};

// A part's name (any case), or a time: SECONDS or M:SS, with up to three decimals. A start is the frame shown at
// the time, an end the first frame after it. False when the text is neither.
bool ParseShowPoint(const std::string& text, bool end, ShowPoint* point);
// The parts' names in their order, separated by blanks.
std::string PartNames();
// What ParseShowPoint takes, for the message of an option whose value it refused; and that message whole.
std::string ShowPointSyntax();
std::string ShowPointProblem(const std::string& option, const std::string& value);

// Why a stretch of the show from one place to another holds no frame, when that is known before the show runs:
// each named as its option was typed ("--record-from 10"; an empty from_name is the show's start). Empty when the
// stretch holds frames, and when one is a part and the other a time (only the show's run says when a part starts).
std::string EmptyStretchProblem(const std::string& from_name, const ShowPoint& from, const std::string& to_name,
                                const ShowPoint& to);

// The part of the show at a retrace whose step is step, the part at the retrace before being part: a new part
// starts where a step of kShowParts begins; a part's fade-out belongs to it, and the show starts in its first
// part, the start screen.
int PartOfStep(const char* step, int part);
// Whether a start point is reached at this retrace, the part then being part.
bool StartReached(const ShowPoint& point, uint64_t retrace, int part);
