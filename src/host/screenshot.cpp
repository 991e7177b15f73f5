#include "host/screenshot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/output_file.h"
#include "os/files.h"
#include "os/os.h"
#include "picture/png.h"
#include "picture/sharp_scaler.h"

namespace {
constexpr int kMostScreenshotsADay = 100000;
constexpr int kLeastStep = 320, kMostStep = 720;  // 4:3 steps: 1280 x 960 to 2880 x 2160
}  // namespace

void ScreenshotSize(int window_width, int window_height, int* width, int* height) {
  const PictureRect area = FitFourThree(window_width, window_height);
  const int step = std::clamp(std::min(area.width / 4, area.height / 3), kLeastStep, kMostStep);
  *width = 4 * step;
  *height = 3 * step;
}

bool SaveScreenshot(const std::string& folder, const FrameRecord& frame, int window_width, int window_height,
                    std::string* name, std::string* error) {
  const OsLocalTime now = OsNow();
  char day[16];
  std::snprintf(day, sizeof day, "%04d%02d%02d", now.year, now.month, now.day);
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (int number = 1; number < kMostScreenshotsADay; ++number) {
    char file_name[64];
    std::snprintf(file_name, sizeof file_name, "skyward-%s-%03d", day, number);
    const std::string path = prefix + file_name + ".png", raw_path = prefix + file_name + "-raw.png";
    // O_EXCL claims the names: a file that exists already, or that another program creates at the same moment,
    // is never written over. Each PNG is written beside its name and replaces the claimed, still empty file in
    // a single rename, so a name never shows a half-written PNG.
    const int claim = OsCreateNew(path);
    if (claim < 0) {
      if (errno == EEXIST) continue;
      *error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    OsClose(claim);
    const int raw_claim = OsCreateNew(raw_path);
    if (raw_claim < 0) {
      const int raw_error = errno;
      OsRemove(path);
      if (raw_error == EEXIST) continue;
      *error = "cannot write " + raw_path + ": " + std::strerror(raw_error);
      return false;
    }
    OsClose(raw_claim);
    int width, height;
    ScreenshotSize(window_width, window_height, &width, &height);
    const bool written =
        WritePngFile(
            path,
            [&](std::FILE* file, PngFailure* failure) { return EncodeShownPng(file, frame, width, height, failure); },
            error) &&
        WriteFramePng(raw_path, frame, error);
    if (!written) {
      OsRemove(path);
      OsRemove(raw_path);
      return false;
    }
    *name = path;
    return true;
  }
  *error = "no free screenshot name for today in " + (folder.empty() ? std::string(".") : folder);
  return false;
}
