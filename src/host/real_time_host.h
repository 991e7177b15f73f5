// The base of the hosts that show the show as it runs, in step with real time: the window and the web page. The
// show runs on a Stepper, one retrace a step; the host's loop wakes (Run natively; the browser's animation frames
// in the page) and Tick steps the show through the retraces that real time has reached, then shows the picture of
// the last one. Here, once for both hosts: the pacing and the pictures that a late show leaves out, the pause, the
// host's own keys and the PC's key repeat, and the jumps to another part with the unseen run before it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/headless_host.h"
#include "host/pacer.h"
#include "host/key_script.h"
#include "host/pc_keys.h"
#include "os/os.h"
#include "platform/clock.h"

class RealTimeHost : public HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  ~RealTimeHost() override;

  // The native loop: Tick, then a sleep until the next retrace is due (while paused, a wait for the host's
  // events), until the show has ended or a stop signal came. Returns the program's exit code.
  int Run() override;
  // One wake of the loop at real time now_ns: the host's events, then the show stepped through every retrace due
  // by now (at most kMostSkipped + 1 of them) and the last one's picture shown; or, before the first seen retrace
  // of a run, a slice of its unseen run. Returns the real time at which the next retrace is due.
  int64_t Tick(int64_t now_ns);
  // The show has ended, with this exit code.
  bool Ended() const;
  int ExitCode() const;
  // --start-at: seen from that point; after_answers: the jump there is made once the viewer has answered.
  void StartAt(ShowPoint point, bool after_answers) override;
  // A jump to a part (its place in kShowParts; 0 the start screen) asked for by the host's own controls (the
  // page's list of parts), made at the next wake as the jump keys' are.
  void JumpToPartAsked(int part);
  // The viewer's answers at the start screen as a key script ("y 6"); empty while it still asks.
  static std::string AnswerScript();

  static constexpr int kMostSkipped = 6;  // a late show still shows every seventh retrace
  static constexpr int64_t kUnseenSliceNs = 20'000'000;  // an unseen run, between two looks at the host's events
  static constexpr int64_t kPausedPollNs = 100'000'000;
  static constexpr uint64_t kRestartPartAfter = 2 * kRetracesPerSecond;  // Ctrl+PgUp: this part, or the one before

 protected:
  // The host's clock and its wait: the system's, or a test's own.
  virtual int64_t NowNs() { return OsMonotonicNs(); }
  virtual void SleepUntilNs(int64_t due_ns) { OsSleepUntilNs(due_ns); }
  // The time between two wakes of the loop when it keeps up: a retrace overdue by more than that (and by more
  // than a retrace) should have been shown at the wake before, and one stepped over after it is left out. The
  // window wakes at each retrace; the page at the browser's animation frames, which may come more slowly.
  virtual int64_t WakePeriodNs() const { return static_cast<int64_t>(RetraceTimeNs(1)); }
  // The host's events since the last wake: keys go to OnKeys, the rest (the window's changes) is the host's.
  virtual void PollEvents() = 0;
  // Paused: waits up to timeout_ns for the host's events and handles them.
  virtual void WaitForEvents(int64_t timeout_ns);
  // Paints the frame, whose picture is new when changed (the host may want it painted for reasons of its own,
  // such as a window exposed); true when there is something to send.
  virtual bool DrawPicture(const FrameRecord& frame, bool changed) = 0;
  virtual void SendPicture() = 0;
  // A key press that went into the keyboard buffer (a full buffer drops keys, as the BIOS did).
  virtual void KeyDelivered(PcKeyPress /*press*/) {}
  // A changed picture that the late show leaves out.
  virtual void PictureLeftOut(uint64_t /*retrace*/) {}
  // The host's look of the pause and the mute (the title, the page's buttons).
  virtual void ShowState(bool paused, bool muted) = 0;
  virtual void ToggleFullScreen() = 0;
  virtual void SaveScreenshot(const FrameRecord& frame) = 0;
  // The sound output held (the pause) or silenced (the mute), while the music goes on.
  virtual void PauseSound(bool paused) = 0;
  virtual void MuteSound(bool muted) = 0;

  // A key event's translation from the host's events: its host key carried out, its PC key presses put into
  // the keyboard buffer (a paused machine takes no keys).
  void OnKeys(const PcKeyTranslator::Result& result);
  PcKeyTranslator& Keys() { return keys_; }
  // The time that the keys handled now arrive at: the last retrace stepped.
  uint64_t KeyTimeNs() const;
  bool Paused() const { return paused_; }
  bool Muted() const { return muted_; }
  void RunHostKey(HostKey key);
  // The viewer ends the program (the window closed): the show stops where it stands, with this exit code.
  void EndShow(int exit_code);
  // The time that something held the show (the audio device opening): later retraces are due that much later.
  void HoldTime(int64_t held_ns) { pacer_.Hold(held_ns); }
  // The record of the last retrace stepped.
  const FrameRecord* LastFrame() const { return frame_; }

  void Present(const FrameRecord& frame) override;
  // The viewer can always type.
  void WaitForKey() override { IdleToNextRetrace(); }
  bool HearsSound() const override { return true; }
  // The pictures drawn anew; the rest of the retraces are the same picture, or left out.
  Presented PresentedFrames() const override { return {presented_, UnchangedRetraces()}; }
  bool GivenUp(int64_t* ns, uint64_t* presentations) const override;

 private:
  // A jump: by a jump key, or (HostKey::None) to a part.
  struct JumpAsked {
    HostKey key;
    int part;
  };
  int64_t ShowFirstSeen(int64_t now_ns);
  void Deliver(PcKeyPress press);
  void ShowPicture(bool changed);
  void Jump(JumpAsked jump);
  void JumpToPart(int part);

  RealTimePacer pacer_;
  PcKeyTranslator keys_;
  const FrameRecord* frame_ = nullptr;
  bool changed_since_drawn_ = true;  // a retrace since the last picture drawn changed it
  uint64_t presented_ = 0;
  bool paused_ = false, muted_ = false;
  int64_t paused_at_ns_ = 0;
  std::vector<JumpAsked> jumps_;  // the jumps asked for, made in turn at the next wake
  int jump_part_ = -1;            // the part that the last jump goes to (-1: a time)
  std::vector<ScriptedKey> answers_;  // the viewer's answers, typed at the start of a jump's run
  ShowPoint after_answers_;       // --start-at, left until the viewer has answered the start screen
  int end_code_ = -1;             // the exit code the viewer ended the program with (EndShow)
  bool ended_unseen_ = false;     // the show ended before the point that its run was to be seen from
};
