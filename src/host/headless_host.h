// The host core, without a window: what every host does with the frame record of each retrace (the frame log,
// the frame dumps), the scripted keys that arrive at that retrace, the console mirror on standard output, and
// the headless run itself. The window, the recorder and the web page add their outputs in Present.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "host/options.h"
#include "host/pacer.h"
#include "display/frame_record.h"
#include "os/os.h"
#include "platform/host.h"

class FrameLog;
class FrameDumper;

class HeadlessHost : public Host {
 public:
  HeadlessHost(const Options& options, std::vector<ScriptedKey> keys);
  ~HeadlessHost() override;
  // Checks the --data and --dump-dir folders and opens the frame log; false with a message.
  bool OpenOutputs(std::string* error);
  // Puts the keys that wait at the start into the keyboard buffer.
  virtual void Start();
  // Closes the outputs at the end of the program that ends with exit_code. Returns the program's exit code:
  // exit_code, or the failure code of an output that could not be completed (with a message in *error when
  // none was given yet).
  virtual int Finish(int exit_code, std::string* error);

  // After the program has ended, not by a stop signal, the display left in view_left: DOS's prompt below the last
  // text, and the monitor goes on showing its picture for as long as the host holds it (HoldAfterEnd).
  void AfterEnd(int exit_code, DisplayView view_left);

  void OnRetrace(const FrameRecord& frame) final;
  // Headless: the virtual clock runs on to the next scripted key; with none left, the run ends with 64.
  void WaitForKey() override;
  // The console's rows on standard output.
  void ConsoleLine(const std::string& line) override;
  // A sound card whose output nobody hears: the player plays (and holds its memory) as with a window.
  bool StartSound(uint32_t, SoundMixer) override { return true; }
  void StopSound() override {}

  // --stats: the run's figures as one block on standard error, at the end.
  void PrintStats() const;

 protected:
  static constexpr uint64_t kHoldUntilKey = UINT64_MAX;
  static constexpr uint64_t kHoldForever = UINT64_MAX - 1;  // until the host ends the program itself
  // How many retraces the host goes on showing the last picture after the program ended with exit_code
  // (kHoldUntilKey: until a key). A headless run ends at once; a recording holds the picture, a window waits
  // for a key.
  virtual uint64_t HoldAfterEnd(int /*exit_code*/, DisplayView /*view_left*/) { return 0; }
  // The host's own work at a retrace, after the frame log, the dumps and the scripted keys.
  virtual void Present(const FrameRecord& /*frame*/) {}
  const Options& options() const { return options_; }
  // Whether the last retrace showed the same picture as the one before it (the same view, colours and pixels or
  // text and cursor): such a frame costs an output nothing new.
  bool PictureUnchanged() const { return unchanged_now_; }
  // Whether scripted keys are still to come.
  bool KeysLeft() const { return next_key_ < keys_.size(); }
  // A real-time host that falls behind leaves the picture of a retrace out.
  void CountLeftOut() { ++left_out_; }
  // For --stats: the frames that the host presented anew, and again unchanged. By default every retrace that was
  // not left out, split by PictureUnchanged; a recording counts the frames its video holds.
  struct Presented {
    uint64_t frames = 0, unchanged = 0;
  };
  virtual Presented PresentedFrames() const { return {retraces_ - unchanged_ - left_out_, unchanged_}; }
  // A host that keeps real time: its pacer knows the time it gave up (for --stats).
  virtual const RealTimePacer* Pacer() const { return nullptr; }
  // The sound device asked for samples that were not ready (a host with an audio device counts them).
  virtual uint64_t AudioUnderruns() const { return 0; }
  // The host's work is partly done by child processes (the recorder's encoders): --stats counts them apart.
  bool child_processes_ = false;

 private:
  Options options_;
  std::vector<ScriptedKey> keys_;
  size_t next_key_ = 0;
  std::unique_ptr<FrameLog> frame_log_;
  std::unique_ptr<FrameDumper> dumper_;
  bool dump_failed_ = false;
  bool unchanged_now_ = false;
  uint64_t retraces_ = 0, unchanged_ = 0, left_out_ = 0;
  // Without a pacer: the real time between two retraces beyond RealTimePacer::kGiveUpNs, which the show itself
  // never takes (the process was stopped, or got no processor).
  int64_t last_retrace_ns_ = 0, stopped_ns_ = 0;
};

// Exit codes of outputs that could not be written completely: the frame log, a frame dump.
constexpr int kExitFrameLogFailed = 1;
constexpr int kExitDumpFailed = 74;
