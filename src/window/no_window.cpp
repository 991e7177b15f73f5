// The program built without SDL (SKYWARD_WINDOW=OFF): headless runs and recordings only.
#include "window/window_host.h"

std::unique_ptr<HeadlessHost> MakeWindowHost(const Options& /*options*/, std::string* error, int* exit_code) {
  *error = "this build has no window; use --headless or --record";
  *exit_code = 64;
  return nullptr;
}
