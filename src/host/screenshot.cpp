/*
 * Saves one frame as a pair of PNGs, one scaled to the window and one of the frame itself, under a
 * number of the day that both names have free. Each try encodes both into part files, then places
 * the scaled one and after it the raw one. A name taken meanwhile sends the loop on to the next
 * number; other failures end the call with a message, and *name is set only once both files are in
 * place.
 */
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

// skyward-YYYYMMDD.png: the name that a day's screenshots' part files carry.
bool IsScreenshotsDay(const std::string& name) {
  // 8 characters of prefix, 8 digits and 4 of ".png" make 20; the first non-digit from position 8
  // must be the dot at 16.
  return name.size() == 20 && name.rfind("skyward-", 0) == 0 && name.compare(16, 4, ".png") == 0 &&
         name.find_first_not_of("0123456789", 8) == 16;
}

}  // namespace

void ScreenshotSize(int window_width, int window_height, int* width, int* height) {
  const PictureRect area = FitFourThree(window_width, window_height);
  // An area of 1440 x 1080 gives step 360 and keeps its size; 640 x 480 gives 160, raised to 320,
  // so 1280 x 960.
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
  RemoveLeftPartFiles(folder, IsScreenshotsDay);
  int width, height;
  ScreenshotSize(window_width, window_height, &width, &height);
  const std::string parts_target = prefix + "skyward-" + day + ".png";
  for (int number = 1; number < kMostScreenshotsADay; ++number) {
    char file_name[64];
    std::snprintf(file_name, sizeof file_name, "skyward-%s-%03d", day, number);
    const std::string path = prefix + file_name + ".png", raw_path = prefix + file_name + "-raw.png";
    // This check only spares the encoding of a taken number; PlaceNew below decides.
    if (OsFileExists(path) || OsFileExists(raw_path)) continue;
    // Both PNGs are written whole, then each takes its name in one step: a file that exists already, or that
    // another program makes at the same moment, is never written over.
    PartFile shown, raw;
    if (!shown.Create(parts_target, "") || !raw.Create(parts_target, "")) {
      *error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    const auto encode_shown = [&](std::FILE* file, PngFailure* failure) {
      return EncodeShownPng(file, frame, width, height, failure);
    };
    const auto encode_raw = [&](std::FILE* file, PngFailure* failure) { return EncodeFramePng(file, frame, failure); };
    if (!WritePng(shown, encode_shown, path, error) || !WritePng(raw, encode_raw, raw_path, error)) return false;
    if (!shown.PlaceNew(path)) {
      if (errno == EEXIST) continue;
      *error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    if (!raw.PlaceNew(raw_path)) {
      // Kept before OsRemove, which may change errno.
      const int raw_error = errno;
      // The scaled picture already has its name here; it goes again so that no half pair stays
      // behind.
      OsRemove(path);
      if (raw_error == EEXIST) continue;
      *error = "cannot write " + raw_path + ": " + std::strerror(raw_error);
      return false;
    }
    *name = path;
    return true;
  }
  *error = "no free screenshot name for today in " + (folder.empty() ? std::string(".") : folder);
  return false;
}
