#include "host/program.h"

#include <cstdio>

#include "display/console.h"
#include "music/music.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "sequencer/demo.h"

int RunSkywardProgram(int argc, char** argv, HostMaker make_host) {
  OpenStandardDescriptors();
  InstallStopSignals();
  int exit_code = 0;
  const std::optional<Options> options = ParseOptions(argc, argv, &exit_code);
  if (!options) return exit_code;
  ResetMachine(MachineSetupOf(*options));
  std::string error;
  const std::unique_ptr<HeadlessHost> host = make_host(*options, &error, &exit_code);
  if (!host) {
    std::fprintf(stderr, "skyward: %s\n", error.c_str());
    return StopExitCode(exit_code);
  }
  if (!host->OpenOutputs(&error)) {
    std::fprintf(stderr, "skyward: %s\n", error.c_str());
    return StopExitCode(64);
  }
  exit_code = RunShow(*host);
  if (options->stats) host->PrintStats();
  return exit_code;
}

MachineSetup MachineSetupOf(const Options& options) {
  MachineSetup setup;
  setup.machine = options.machine;
  if (options.memory_set) setup.free_memory_kb = options.memory_kb;
  setup.time = options.time;
  setup.data_folder = options.data_folder;
  return setup;
}

int RunShow(HeadlessHost& host) {
  SetHost(&host);
  int exit_code = 0;
  try {
    host.Start();
    RunDemo();
  } catch (const ProgramEnd& end) {
    exit_code = end.exit_code;
  }
  // Music and open files never outlive the program, whichever way it ends.
  MusicStop();
  CloseAllFiles();
  ConsoleFlushRow();
  // The last picture stays on the monitor after the end, unless the run was interrupted. Closing the window
  // then keeps the program's own exit code.
  if (exit_code < 128) {
    try {
      host.AfterEnd(exit_code, ShownView());
    } catch (const ProgramEnd& end) {
      if (end.exit_code >= 128) exit_code = end.exit_code;
    }
  }
  SetHost(nullptr);
  std::string error;
  exit_code = host.Finish(exit_code, &error);
  if (!error.empty()) {
    std::fprintf(stderr, "skyward: %s\n", error.c_str());
    exit_code = StopExitCode(exit_code);
  }
  return exit_code;
}
