// Placeholder until the recorder lands.
#include "host/record_host.h"

// Ignores the options and keys: each call fails with a message and code 64.
std::unique_ptr<HostBase> MakeRecordHost(const Options&, std::vector<ScriptedKey>, std::string* error,
                                         int* exit_code) {
  *error = "no recorder in this build yet";
  *exit_code = 64;
  return nullptr;
}
