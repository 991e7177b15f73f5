// The program: reads the command line, sets up the emulated machine and its host, and runs the show.
#include <cstdio>
#include <memory>

#include "host/host_base.h"
#include "host/options.h"
#include "host/program.h"
#include "record/record_host.h"
#include "window/window_host.h"

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  InstallStopSignals();
  int exit_code = 0;
  const std::optional<Options> options = ParseOptions(argc, argv, &exit_code);
  if (!options) return exit_code;

  std::vector<ScriptedKey> keys;
  std::string error;
  ParseKeyScript(options->keys, &keys, &error);  // already checked by ParseOptions
  ResetMachine(MachineSetupOf(*options));

  std::unique_ptr<HostBase> host;
  if (!options->record.empty())
    host = MakeRecordHost(*options, std::move(keys), &error, &exit_code);
  else if (options->headless)
    host = std::make_unique<HostBase>(*options, std::move(keys));
  else
    host = MakeWindowHost(*options, std::move(keys), &error, &exit_code);
  if (!host) {
    std::fprintf(stderr, "skyward: %s\n", error.c_str());
    return StopExitCode(exit_code);
  }
  if (!host->OpenOutputs(&error)) {
    std::fprintf(stderr, "skyward: %s\n", error.c_str());
    return StopExitCode(64);
  }
  exit_code = RunProgram(*host);
  if (options->stats) host->PrintStats();
  return exit_code;
}
