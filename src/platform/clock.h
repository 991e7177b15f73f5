// The one virtual clock of the show, in nanoseconds from program start.
//
// Every wait, delay and unit of drawing work moves this clock, so a run without a window gives the same frames
// every time. Retrace r (r = 1, 2, ...) happens at r * 10^9 / 70 ns, as on a VGA in its 70 Hz modes; at each
// retrace that the clock passes, the display records the picture of that moment for the host.
#pragma once
#include <cstdint>

constexpr uint64_t kRetracesPerSecond = 70;

extern uint64_t ClockNs;         // virtual time now
extern uint64_t NextRetrace;     // number of the next retrace the clock will reach
extern uint64_t NextRetraceNs;   // its time

// Time of retrace r in nanoseconds.
constexpr uint64_t RetraceTimeNs(uint64_t retrace) { return retrace * 1'000'000'000ull / kRetracesPerSecond; }

// What happens at each retrace that the clock passes: the display records its picture and hands it to the host.
// Set by the machine's reset.
using RetraceHandler = void (*)(uint64_t retrace);
void SetRetraceHandler(RetraceHandler handler);

// Runs the retrace handler for every retrace up to the clock's time. Called by ChargeNs; not for the show's own
// code.
void PassRetraces();

// Moves the clock on by the cost of a piece of work.
inline void ChargeNs(uint64_t ns) {
  ClockNs += ns;
  if (ClockNs >= NextRetraceNs) PassRetraces();
}

// How many units of work of unit_ns each fit before the next retrace (at least 1, at most limit); lets a block
// transfer be split exactly where a retrace falls inside it, so the picture of that retrace shows it half done.
uint32_t UnitsBeforeRetrace(uint64_t unit_ns, uint32_t limit);

// Moves the clock to the next retrace that no earlier wait ended in: a host whose port reads take no time sees
// every retrace as an instant, so each wait costs exactly one frame when the work between waits is short.
void ClockRetraceWait();

// Moves the clock to the next retrace without the wait bookkeeping: how the BIOS idles while it waits for a key.
void IdleToNextRetrace();

// Waits a number of milliseconds, as the calibrated delay loop of a DOS program did.
void DelayMs(uint32_t ms);

// Sets the clock back to program start (part of the machine's reset).
void ResetClock();
