// Placeholder until the SDL window host lands.
#include "host/window_host.h"

std::unique_ptr<HostBase> MakeWindowHost(const Options&, std::vector<ScriptedKey>, std::string* error,
                                         int* exit_code) {
  *error = "no window host in this build yet; use --headless";
  *exit_code = 64;
  return nullptr;
}
