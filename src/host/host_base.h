// What both hosts do at every retrace: latch the display start, write the frame log and the frame dumps, and
// deliver the scripted keys that arrive at this retrace. The window host adds the window, real time and sound.
#pragma once
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "host/options.h"
#include "platform/host.h"

class FrameLog;
class FrameDumper;

class HostBase : public Host {
 public:
  HostBase(const Options& options, std::vector<ScriptedKey> keys);
  ~HostBase() override;
  // Opens the frame log and checks the dump list; false with a message.
  bool OpenOutputs(std::string* error);
  // Puts the keys that wait at the start into the keyboard buffer.
  virtual void Start();
  // Closes the outputs at the end of the program with this exit code; false with a message when an output
  // could not be completed.
  virtual bool Finish(int exit_code, std::string* error);

  // How many retraces the monitor goes on showing after the program has ended (a recording holds the last
  // picture; a window closes at once).
  virtual uint64_t RetracesAfterEnd() const { return 0; }

  void OnRetrace(uint64_t retrace) final;
  bool KeysCanArrive() override;
  bool StartSound(uint32_t, SoundMixer) override { return false; }
  void StopSound() override {}

 protected:
  // The host's own work at a retrace, after the display state has been latched and the keys delivered.
  virtual void Present(uint64_t /*retrace*/) {}
  const Options& options() const { return options_; }

 private:
  Options options_;
  std::vector<ScriptedKey> keys_;
  size_t next_key_ = 0;
  std::unique_ptr<FrameLog> frame_log_;
  std::unique_ptr<FrameDumper> dumper_;
};

// SIGINT and SIGTERM set this; the hosts end the program at the next retrace (exit code 128 + signal).
extern volatile std::sig_atomic_t StopSignal;
void InstallStopSignals();
