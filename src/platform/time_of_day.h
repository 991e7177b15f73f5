// The time of day as DOS gave it (function 2Ch): hour, minute, second and hundredths.
#pragma once
#include <cstdint>

struct TimeOfDay {
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

void SetFixedTimeOfDay(const TimeOfDay& time);  // the host's --time
TimeOfDay GetTimeOfDay();                       // the fixed time if set, else the local time
