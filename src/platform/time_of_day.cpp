#include "time_of_day.h"

#include <ctime>
#include <sys/time.h>

namespace {
std::optional<TimeOfDay> fixed_time;
}  // namespace

void SetFixedTimeOfDay(std::optional<TimeOfDay> time) { fixed_time = time; }

TimeOfDay GetTimeOfDay() {
  if (fixed_time) return *fixed_time;
  timeval now{};
  ::gettimeofday(&now, nullptr);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  return {static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
          static_cast<uint8_t>(local.tm_sec), static_cast<uint8_t>(now.tv_usec / 10000)};
}
