// The time of day as DOS gave it (function 2Ch): hour, minute, second and hundredths.
#pragma once
#include <cstdint>
#include <optional>

struct TimeOfDay {
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

void SetFixedTimeOfDay(std::optional<TimeOfDay> time);  // the host's --time; nothing: the local time
TimeOfDay GetTimeOfDay();                       // the fixed time if set, else the local time
