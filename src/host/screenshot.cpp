#include "host/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/output_file.h"
#include "os/files.h"
#include "os/os.h"

namespace {
constexpr int kMostScreenshotsADay = 100000;
}

bool SaveScreenshot(const std::string& folder, const FrameRecord& frame, std::string* name, std::string* error) {
  const OsLocalTime now = OsNow();
  char day[16];
  std::snprintf(day, sizeof day, "%04d%02d%02d", now.year, now.month, now.day);
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (int number = 1; number < kMostScreenshotsADay; ++number) {
    char file_name[64];
    std::snprintf(file_name, sizeof file_name, "skyward-%s-%03d.png", day, number);
    const std::string path = prefix + file_name;
    // O_EXCL claims the name: a file that exists already, or that another program creates at the same moment,
    // is never written over. The PNG is written beside it and replaces the claimed, still empty file in a
    // single rename, so the name never shows a half-written PNG.
    const int claim = OsCreateNew(path);
    if (claim < 0) {
      if (errno == EEXIST) continue;
      *error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    OsClose(claim);
    if (!WriteFramePng(path, frame, error)) {
      OsRemove(path);
      return false;
    }
    *name = path;
    return true;
  }
  *error = "no free screenshot name for today in " + (folder.empty() ? std::string(".") : folder);
  return false;
}
