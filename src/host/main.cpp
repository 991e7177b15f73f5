// The program: reads the command line, sets up the emulated machine and its host, and runs the show.
#include <cstdio>
#include <memory>

#include "display/console.h"
#include "host/host_base.h"
#include "host/options.h"
#include "host/record_host.h"
#include "host/window_host.h"
#include "music/music.h"
#include "platform/program_end.h"
#include "sequencer/demo.h"
#include "sequencer/machine_reset.h"

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  InstallStopSignals();
  int exit_code = 0;
  const std::optional<Options> options = ParseOptions(argc, argv, &exit_code);
  if (!options) return exit_code;

  std::vector<ScriptedKey> keys;
  std::string error;
  ParseKeyScript(options->keys, &keys, &error);  // already checked by ParseOptions
  MachineSetup setup;
  setup.machine = options->machine;
  if (options->memory_set) setup.free_memory_kb = options->memory_kb;
  setup.time = options->time;
  setup.data_folder = options->data_folder;
  ResetMachine(setup);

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

  SetHost(host.get());
  exit_code = 0;
  try {
    host->Start();
    RunDemo();
  } catch (const ProgramEnd& end) {
    exit_code = end.exit_code;
  }
  // Music never outlives the program, whichever way it ends.
  MusicStop();
  ConsoleFlushRow();
  // The last picture stays on the monitor after the end, unless the run was interrupted. Closing the window
  // then keeps the program's own exit code.
  if (exit_code < 128) {
    try {
      host->AfterEnd(exit_code);
    } catch (const ProgramEnd& end) {
      if (end.exit_code >= 128) exit_code = end.exit_code;
    }
  }
  SetHost(nullptr);
  error.clear();
  exit_code = host->Finish(exit_code, &error);
  if (!error.empty()) {
    std::fprintf(stderr, "skyward: %s\n", error.c_str());
    exit_code = StopExitCode(exit_code);
  }
  if (options->stats) host->PrintStats();
  return exit_code;
}
