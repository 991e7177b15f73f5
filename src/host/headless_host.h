// The headless host, which every other host builds on: what every host does with the frame record of each
// retrace (the frame log, the frame dumps), the scripted keys that arrive at that retrace, the console mirror on
// standard output, the run's figures, and the headless run itself. The window, the recorder, the web page and the
// libretro core add their outputs in Present and their sound in OpenSound.
//
// A run may start where the viewer asked (--start-at, a jump, a restored savestate): the show runs from program
// start as always, but the retraces before that point run unseen: the scripted keys arrive as in a whole run and
// the music's player is mixed as far as real output would have taken it, while no output sees a frame. From the
// first seen retrace on, every output is that of the whole run.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "display/frame_record.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/show_point.h"
#include "host/sound_track.h"
#include "platform/host.h"

class FrameLog;
class FrameDumper;
class Stepper;

class HeadlessHost : public Host {
 public:
  HeadlessHost(const Options& options, std::vector<ScriptedKey> keys);
  ~HeadlessHost() override;
  // Checks the --data and --dump-dir folders and opens the frame log; false with a message.
  bool OpenOutputs(std::string* error);
  // The next run's keys and the point from which it is seen (nothing set: all of it).
  void BeginRun(std::vector<ScriptedKey> keys, ShowPoint first_seen);
  // The first run is seen from point (--start-at); after_answers: once the viewer has answered the start screen
  // (only a host whose viewer types does that).
  virtual void StartAt(ShowPoint point, bool /*after_answers*/) { SeenFrom(point); }
  // A run starts: the keys that wait at the start go into the keyboard buffer.
  virtual void Start();
  // The program's run of the show, from program start to its end (the machine reset): the exit code. The
  // headless host runs it straight through; the hosts on a Stepper step it.
  virtual int Run();
  // Closes the outputs at the end of the program that ends with exit_code. Returns the program's exit code:
  // exit_code, or the failure code of an output that could not be completed (with a message in *error when
  // none was given yet).
  virtual int Finish(int exit_code, std::string* error);

  // After the program has ended, not by a stop signal, the display left in view_left: DOS's prompt below the last
  // text, and the monitor goes on showing its picture for as long as the host holds it (HoldAfterEnd).
  void AfterEnd(int exit_code, DisplayView view_left);

  void OnRetrace(const FrameRecord& frame) final;
  // Before the first seen retrace no picture is recorded: nobody sees it.
  bool SeesPicture(uint64_t retrace, const char* step) const override;
  // Headless: the virtual clock runs on to the next scripted key; with none left, the run ends with 64.
  void WaitForKey() override;
  // The console's rows on standard output.
  void ConsoleLine(const std::string& line) override;
  // The music: held by the host core while the run is unseen, the host's own output (OpenSound) once it is seen.
  bool StartSound(uint32_t mix_rate_hz, SoundMixer mixer) final;
  void StopSound() final;

  // --stats: the run's figures as one block on standard error, at the end.
  void PrintStats() const;
  const Options& options() const { return options_; }

 protected:
  static constexpr uint64_t kHoldUntilKey = UINT64_MAX;
  static constexpr uint64_t kHoldForever = UINT64_MAX - 1;  // until the host ends the program itself
  // How many retraces the host goes on showing the last picture after the program ended with exit_code
  // (kHoldUntilKey: until a key). A headless run ends at once; a recording holds the picture, a window waits
  // for a key.
  virtual uint64_t HoldAfterEnd(int /*exit_code*/, DisplayView /*view_left*/) { return 0; }
  // The host's own work at a seen retrace, after the frame log, the dumps and the scripted keys.
  virtual void Present(const FrameRecord& /*frame*/) {}
  // The host's sound output: a module starts playing (from the first seen retrace on: at that retrace, with the
  // player where the whole run has it then) or stops. A sound card whose output nobody hears: the player plays
  // (and holds its memory) as with a window.
  virtual bool OpenSound(uint32_t /*mix_rate_hz*/, SoundMixer /*mixer*/) { return true; }
  virtual void CloseSound() {}
  // At the first seen retrace of a run in which a module has played: the music's rate is chosen, and mixer plays
  // now (nullptr: no module plays at the moment). A host with an audio device opens it for the module that plays.
  virtual void ResumeSound(uint32_t mix_rate_hz, SoundMixer mixer) {
    if (mixer) OpenSound(mix_rate_hz, mixer);
  }
  // Whether the host's output plays the music, so that an unseen part must mix it (the headless host's does not).
  virtual bool HearsSound() const { return false; }
  // Real time that the host gave up because the show was too far behind it, and the presentations it would
  // have held (for --stats); a host without real time counts the gaps between retraces itself.
  virtual bool GivenUp(int64_t* /*ns*/, uint64_t* /*presentations*/) const { return false; }

  // Whether the last retrace showed the same picture as the one before it (the same view, colours and pixels or
  // text and cursor): such a frame costs an output nothing new.
  bool PictureUnchanged() const { return unchanged_now_; }
  // The run's key script.
  const std::vector<ScriptedKey>& Script() const { return keys_; }
  // Whether scripted keys are still to come.
  bool KeysLeft() const { return next_key_ < keys_.size(); }
  // The run is before its first seen retrace.
  bool Unseen() const { return unseen_; }
  // The first seen retrace of the run (0 before it).
  uint64_t FirstSeen() const { return first_seen_; }
  // The part of the show at the last retrace (its place in kShowParts) and the retrace where it began.
  int Part() const { return part_; }
  uint64_t PartStarted() const { return part_started_; }
  // The error number of the frame log's first write that failed, or 0 (the log is written on to the end, which
  // reports it).
  int FrameLogErrorNumber() const;
  // A real-time host that falls behind leaves the picture of a retrace out.
  void CountLeftOut() { ++left_out_; }
  // For --stats: the frames that the host presented anew, and again unchanged. By default every retrace that was
  // not left out, split by PictureUnchanged; a recording counts the frames its video holds.
  struct Presented {
    uint64_t frames = 0, unchanged = 0;
  };
  virtual Presented PresentedFrames() const { return {retraces_ - unchanged_ - left_out_, unchanged_}; }
  uint64_t UnchangedRetraces() const { return unchanged_; }
  // The sound device asked for samples that were not ready (a host with an audio device counts them).
  virtual uint64_t AudioUnderruns() const { return 0; }
  // The host's work is partly done by child processes (the recorder's encoders): --stats counts them apart.
  bool child_processes_ = false;

  void SeenFrom(ShowPoint point);
  // The hosts that step the show (Stepper): a new run on a fresh machine, with these keys, seen from first_seen;
  // the run before it (if any) is stopped where it stands. The next Step of stepper() runs it.
  void Restart(std::vector<ScriptedKey> keys, ShowPoint first_seen);
  // The first run on a Stepper, on the machine as the program reset it; and the end of the run that steps.
  void StartStepper();
  void StopStepper();
  Stepper* stepper() { return stepper_.get(); }
  const Stepper* stepper() const { return stepper_.get(); }

 private:
  void BeginSeeing(uint64_t retrace);

  Options options_;
  std::vector<ScriptedKey> keys_;
  size_t next_key_ = 0;
  ShowPoint first_seen_point_;
  bool unseen_ = false;
  uint64_t first_seen_ = 0;
  int part_ = 0;
  uint64_t part_started_ = 1;
  // The module that plays, and while the run is unseen, the track that its mix goes to and is dropped from.
  SoundMixer module_mixer_ = nullptr;
  uint32_t module_rate_ = 0;
  SoundTrack unseen_sound_{0};
  std::unique_ptr<FrameLog> frame_log_;
  std::unique_ptr<FrameDumper> dumper_;
  bool dump_failed_ = false;
  bool unchanged_now_ = false;
  uint64_t retraces_ = 0, unchanged_ = 0, left_out_ = 0, unseen_retraces_ = 0;
  // Without real time of the host's own: the real time between two retraces beyond kStoodStillNs, which the
  // show itself never takes (the process was stopped, or got no processor).
  int64_t last_retrace_ns_ = 0, stopped_ns_ = 0;
  std::unique_ptr<Stepper> stepper_;
};

// Exit codes of outputs that could not be written completely: the frame log, a frame dump.
constexpr int kExitFrameLogFailed = 1;
constexpr int kExitDumpFailed = 74;
