#include "time_of_day.h"

#include <ctime>
#include <sys/time.h>

namespace {
bool fixed = false;
TimeOfDay fixed_time;
}  // namespace

void SetFixedTimeOfDay(const TimeOfDay& time) {
  fixed = true;
  fixed_time = time;
}

TimeOfDay GetTimeOfDay() {
  if (fixed) return fixed_time;
  timeval now{};
  ::gettimeofday(&now, nullptr);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  return {static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
          static_cast<uint8_t>(local.tm_sec), static_cast<uint8_t>(now.tv_usec / 10000)};
}
