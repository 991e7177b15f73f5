// The Windows program's sleep, run under Wine: OsSleepUntilNs (src/os/windows/clock.cpp) never returns before the
// time it was given, whatever its timer does (a timer that wakes early is waited on again). Prints the sleeps that
// woke early; exit code 0 when there were none.
#include <cstdio>

#include "os/os.h"

int main() {
  int early = 0;
  for (int i = 0; i < 40; ++i) {
    const int64_t due_ns = OsMonotonicNs() + 14'285'714;  // a retrace
    OsSleepUntilNs(due_ns);
    if (OsMonotonicNs() < due_ns) ++early;
  }
  std::printf("%d sleeps woke early\n", early);
  return early == 0 ? 0 : 1;
}
