/*
 * Turns an option's text into a place in the show, checks two places against each other before the
 * run, and tells during it when one is reached. ParseShowPoint fills either part or ms and frame
 * and leaves the rest alone; later tests tell parts from times by those defaults, so it needs a
 * fresh ShowPoint. PartOfStep carries the part from retrace to retrace for StartReached to
 * compare.
 */
#include "host/show_point.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/clock.h"
#include "sequencer/demo.h"

bool ParseShowPoint(const std::string& text, bool end, ShowPoint* point) {
  for (size_t i = 0; i < kShowParts.size(); ++i) {
    const std::string& name = kShowParts[i];
    if (std::equal(text.begin(), text.end(), name.begin(), name.end(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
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
  // The length limits keep std::stoull in range and the products below far inside 64 bits. An
  // empty field fails, so ".5" and "83." are refused, while "1:5" passes.
  if (!digits(minutes, 6) || !digits(seconds, colon == std::string::npos ? 8 : 2) ||
      (dot != std::string::npos && !digits(decimals, 3)) || (dot != std::string::npos && dot < seconds_at))
    return false;
  if (colon != std::string::npos && std::stoull(seconds) >= 60) return false;
  // Padding on the right makes decimals a fraction: "5" gives 500 ms, "25" gives 250 ms.
  point->ms = std::stoull(minutes) * 60'000 + std::stoull(seconds) * 1000 +
              (decimals.empty() ? 0 : std::stoull((decimals + "00").substr(0, 3)));
  // At 70 retraces a second, 0.01 s is 0.7 of a frame: a start rounds down to 0, an end up to 1.
  point->frame = (point->ms * kRetracesPerSecond + (end ? 999 : 0)) / 1000;
  return true;
}

std::string PartNames() {
  std::string names;
  for (const std::string& part : kShowParts) names += (names.empty() ? "" : " ") + part;
  return names;
}

std::string ShowPointSyntax() {
  return "neither a part of the show (" + PartNames() + ") nor a time (SECONDS or M:SS, for example 83.5 or 1:23.5)";
}

std::string EmptyStretchProblem(const std::string& from_name, const ShowPoint& from, const std::string& to_name,
                                const ShowPoint& to) {
  const std::string start = from_name.empty() ? "the start" : from_name;
  const std::string before = to_name + " comes before " + start + ": the end must come after the start";
  // An end part before the start part; the same part is that part's stretch.
  if (from.part >= 0 && to.part >= 0) return to.part < from.part ? before : "";
  if (from.part >= 0 || to.part >= 0) return "";
  const uint64_t from_ms = from.frame == UINT64_MAX ? 0 : from.ms;
  // Comparing milliseconds is enough: the start rounds down and the end up, so an end 1 ms later
  // still leaves a frame.
  if (to.frame == UINT64_MAX || to.ms > from_ms) return "";
  if (to.ms < from_ms) return before;
  return to_name + " is the same moment as " + start + ": an empty clip; the end must come after the start";
}

std::string ShowPointProblem(const std::string& option, const std::string& value) {
  return option + " " + value + ": " + ShowPointSyntax();
}

int PartOfStep(const char* step, int part) {
  // part must be a valid index here; a step not in the list leaves it unchanged.
  if (std::strcmp(step, "FadeOut") == 0 || kShowParts[static_cast<size_t>(part)] == step) return part;
  const auto found = std::find(kShowParts.begin(), kShowParts.end(), step);
  return found == kShowParts.end() ? part : static_cast<int>(found - kShowParts.begin());
}

bool StartReached(const ShowPoint& point, uint64_t retrace, int part) {
  // A later part also counts as reached, and an unset point is reached at once.
  return point.part >= 0 ? part >= point.part : point.frame == UINT64_MAX || retrace - 1 >= point.frame;
}
