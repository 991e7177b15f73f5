#include "host/show_point.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/clock.h"
#include "sequencer/demo.h"

namespace {

std::string Lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool ParseShowPoint(const std::string& text, bool end, ShowPoint* point) {
  for (size_t i = 0; i < kShowParts.size(); ++i) {
    if (Lowercase(text) == Lowercase(kShowParts[i])) {
      point->part = static_cast<int>(i);
      return true;
    }
  }
  const size_t colon = text.find(':'), dot = text.find('.');
  const std::string minutes = colon == std::string::npos ? "0" : text.substr(0, colon);
  const size_t seconds_at = colon == std::string::npos ? 0 : colon + 1;
  const std::string seconds = text.substr(seconds_at, dot == std::string::npos ? std::string::npos : dot - seconds_at);
  const std::string decimals = dot == std::string::npos ? "" : text.substr(dot + 1);
  auto digits = [](const std::string& part, size_t most) {
    return !part.empty() && part.size() <= most && part.find_first_not_of("0123456789") == std::string::npos;
  };
  if (!digits(minutes, 6) || !digits(seconds, colon == std::string::npos ? 8 : 2) ||
      (dot != std::string::npos && !digits(decimals, 3)) || (dot != std::string::npos && dot < seconds_at))
    return false;
  if (colon != std::string::npos && std::stoull(seconds) >= 60) return false;
  const uint64_t ms = std::stoull(minutes) * 60'000 + std::stoull(seconds) * 1000 +
                      (decimals.empty() ? 0 : std::stoull((decimals + "00").substr(0, 3)));
  point->frame = (ms * kRetracesPerSecond + (end ? 999 : 0)) / 1000;
  return true;
}

std::string PartNames() {
  std::string names;
  for (const std::string& part : kShowParts) names += (names.empty() ? "" : " ") + part;
  return names;
}

std::string ShowPointProblem(const std::string& option, const std::string& value) {
  return option + " " + value + ": neither a part of the show (" + PartNames() +
         ") nor a time (SECONDS or M:SS, for example 83.5 or 1:23.5)";
}

int PartOfStep(const char* step, int part) {
  if (std::strcmp(step, "FadeOut") == 0 || kShowParts[static_cast<size_t>(part)] == step) return part;
  const auto found = std::find(kShowParts.begin(), kShowParts.end(), step);
  return found == kShowParts.end() ? part : static_cast<int>(found - kShowParts.begin());
}

bool StartReached(const ShowPoint& point, uint64_t retrace, int part) {
  return point.part >= 0 ? part >= point.part : point.frame == UINT64_MAX || retrace - 1 >= point.frame;
}
