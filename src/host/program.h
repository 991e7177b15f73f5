// What every program of the show does around its host (the native program and the web page alike): the command
// line read once into the options, the emulated machine set up from them, the host made for them, and the run of
// the show from program start to its end.
#pragma once
#include <memory>
#include <string>

#include "host/headless_host.h"
#include "host/options.h"
#include "host/show_point.h"
#include "sequencer/machine_reset.h"

// The host that a program makes for these options, or nullptr with a message and the exit code.
using HostMaker = std::unique_ptr<HeadlessHost> (*)(const Options& options, std::string* error, int* exit_code);

// The program: reads the command line, sets up the machine, makes its host and runs the show on it, then prints
// --stats. Returns the program's exit code.
int RunSkywardProgram(int argc, char** argv, HostMaker make_host);

// The program's start for options already read, and its end: the start point checked, the machine reset, the
// host made and its outputs opened (or nullptr with a message and the exit code); then, after the host has run
// the show, its outputs closed and --stats printed, and the program's exit code returned. RunSkywardProgram runs
// both around the host's Run; the libretro core calls them around its frontend's frames.
std::unique_ptr<HeadlessHost> StartProgram(const Options& options, HostMaker make_host, std::string* error,
                                           int* exit_code);
int FinishProgram(HeadlessHost& host, int exit_code);

MachineSetup MachineSetupOf(const Options& options);
// One run of the show on host from program start (the machine reset), to its end and the picture's hold after
// it. Returns the show's exit code; the host's outputs stay open (HeadlessHost::Finish closes them).
int RunShow(HeadlessHost& host);

// Where a run of the show with these options and keys comes to a point: the show run unseen from program start,
// without any output, until the point or its end. The machine is left as that run left it (reset it before the
// next run).
struct PointFound {
  uint64_t retrace = 0;     // the first retrace at the point; 0: not reached
  uint64_t last_retrace = 0;  // the last retrace the run reached
  bool waits_for_key = false;  // the run stopped there: it waits for a key that the script does not give
  std::string step;            // and the step that waits
  int exit_code = 0;        // how the run ended, when it ended before the point
};
PointFound FindShowPoint(const Options& options, const std::vector<ScriptedKey>& keys, const ShowPoint& point);
