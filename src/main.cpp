// The program: the show in a window, headless or as a recording, as the command line asks.
#include <memory>

#include "host/program.h"
#include "record/record_host.h"
#include "window/window_host.h"

namespace {

std::unique_ptr<HeadlessHost> MakeHost(const Options& options, std::string* error, int* exit_code) {
  switch (HostOf(options)) {
    case OptionHost::Recorder:
      return MakeRecordHost(options, error, exit_code);
    case OptionHost::Headless:
      return std::make_unique<HeadlessHost>(options, options.key_script);
    default:
      return MakeWindowHost(options, error, exit_code);
  }
}

}  // namespace

int main(int argc, char** argv) { return RunSkywardProgram(argc, argv, MakeHost); }
