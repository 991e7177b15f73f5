// What every program of the show does around its host (the native program and the web page alike): the command
// line read once into the options, the emulated machine set up from them, the host made for them, and the run of
// the show from program start to its end.
#pragma once
#include <memory>
#include <string>

#include "host/headless_host.h"
#include "host/options.h"
#include "sequencer/machine_reset.h"

// The host that a program makes for these options, or nullptr with a message and the exit code.
using HostMaker = std::unique_ptr<HeadlessHost> (*)(const Options& options, std::string* error, int* exit_code);

// The program: reads the command line, sets up the machine, makes its host and runs the show on it, then prints
// --stats. Returns the program's exit code.
int RunSkywardProgram(int argc, char** argv, HostMaker make_host);

MachineSetup MachineSetupOf(const Options& options);
// Runs the show on host, whose outputs are open, and returns the program's exit code.
int RunShow(HeadlessHost& host);
