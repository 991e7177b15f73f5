/*
 * Returns the fixed time while one is set; otherwise each call asks the system anew and narrows
 * the fields to bytes.
 */
#include "time_of_day.h"

#include "os/os.h"

namespace {
std::optional<TimeOfDay> fixed_time;
}  // namespace

void SetFixedTimeOfDay(std::optional<TimeOfDay> time) { fixed_time = time; }

TimeOfDay GetTimeOfDay() {
  if (fixed_time) return *fixed_time;
  const OsLocalTime now = OsNow();
  return {static_cast<uint8_t>(now.hour), static_cast<uint8_t>(now.minute), static_cast<uint8_t>(now.second),
          static_cast<uint8_t>(now.hundredths)};
}
