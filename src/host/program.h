// What every program of the show does around its host (the native program and the web page alike): the
// emulated machine set up from the options, and the run of the show from program start to its end.
#pragma once
#include "host/host_base.h"
#include "host/options.h"
#include "sequencer/machine_reset.h"

MachineSetup MachineSetupOf(const Options& options);
// Runs the show on host, whose outputs are open, and returns the program's exit code.
int RunProgram(HostBase& host);
