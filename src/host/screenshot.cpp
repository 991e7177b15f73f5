#include "host/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/output_file.h"
#include "os/os.h"

namespace {

constexpr int kMostScreenshotsADay = 100000;

// skyward-YYYYMMDD.png: the name that a day's screenshots' part files carry.
bool IsScreenshotsDay(const std::string& name) {
  return name.size() == 20 && name.rfind("skyward-", 0) == 0 && name.compare(16, 4, ".png") == 0 &&
         name.find_first_not_of("0123456789", 8) == 16;
}

}  // namespace

bool SaveScreenshot(const std::string& folder, const FrameRecord& frame, std::string* name, std::string* error) {
  const OsLocalTime now = OsNow();
  char day[16];
  std::snprintf(day, sizeof day, "%04d%02d%02d", now.year, now.month, now.day);
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  RemoveLeftPartFiles(folder, IsScreenshotsDay);
  const std::string first = prefix + "skyward-" + day + "-001.png";
  PartFile part;
  if (!part.Create(prefix + "skyward-" + day + ".png", "")) {
    *error = "cannot write " + first + ": " + std::strerror(errno);
    return false;
  }
  if (!WriteFramePng(part, frame, first, error)) return false;
  // The complete PNG takes the first free name in one step: a file that exists already, or that another
  // program makes at the same moment, is never written over.
  for (int number = 1; number < kMostScreenshotsADay; ++number) {
    char file_name[64];
    std::snprintf(file_name, sizeof file_name, "skyward-%s-%03d.png", day, number);
    const std::string path = prefix + file_name;
    if (part.PlaceNew(path)) {
      *name = path;
      return true;
    }
    if (errno != EEXIST) {
      *error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  *error = "no free screenshot name for today in " + (folder.empty() ? std::string(".") : folder);
  return false;
}
