#include "host/real_time_host.h"

#include <algorithm>
#include <cstdio>

#include "host/key_script.h"
#include "host/stepper.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "sequencer/demo.h"

namespace {

constexpr int64_t kFrameNs = static_cast<int64_t>(RetraceTimeNs(1));

bool Answered() { return SpeedAnswer != 0 || MusicAnswer == 'n' || MusicAnswer == 'N'; }

// The viewer's answers to the start screen, typed at the start: the keys of a run that goes to a part.
std::vector<ScriptedKey> AnswerKeys() {
  std::vector<ScriptedKey> keys;
  for (const char answer : {MusicAnswer, SpeedAnswer})
    if (answer) keys.push_back({0, static_cast<uint8_t>(answer), ScanCodeOf(answer)});
  return keys;
}

}  // namespace

RealTimeHost::~RealTimeHost() { StopStepper(); }

bool RealTimeHost::Ended() const { return !stepper() || stepper()->Ended(); }
int RealTimeHost::ExitCode() const {
  if (end_code_ >= 0) return end_code_;
  return stepper() ? stepper()->ExitCode() : 0;
}

void RealTimeHost::EndShow(int exit_code) {
  end_code_ = exit_code;
  StopStepper();
}

void RealTimeHost::StartAt(ShowPoint point, bool after_answers) {
  if (after_answers)
    after_answers_ = point;
  else
    HeadlessHost::StartAt(point, false);
}

int RealTimeHost::Run() {
  StartStepper();
  pacer_.StartAt(0, NowNs());
  while (!Ended()) {
    if (StopSignal) {
      EndShow(128 + StopSignal);
      break;
    }
    const int64_t next_ns = Tick(NowNs());
    if (Ended()) break;
    // An unseen run goes on at once, after a look at the host's events (the page's: an animation frame).
    if (Unseen() || !jumps_.empty())
      SleepUntilNs(NowNs());
    else if (paused_)
      WaitForEvents(kPausedPollNs);
    else
      SleepUntilNs(next_ns);
  }
  // A start point past the end of the show the viewer answered for is a bad value, found late.
  return ended_unseen_ && ExitCode() == 0 ? 64 : ExitCode();
}

void RealTimeHost::WaitForEvents(int64_t timeout_ns) {
  SleepUntilNs(NowNs() + timeout_ns);
  PollEvents();
}

int64_t RealTimeHost::Tick(int64_t now_ns) {
  PollEvents();
  for (const JumpAsked jump : jumps_) Jump(jump);
  jumps_.clear();
  if (Ended()) return now_ns;
  if (Unseen()) return ShowFirstSeen(now_ns);
  if (paused_) {
    // The picture stays; the host may have lost it (a window exposed).
    if (frame_ && DrawPicture(*frame_, false)) SendPicture();
    return now_ns + kPausedPollNs;
  }
  int stepped = 0;
  bool late = false;
  const int64_t late_after_ns = std::max(kFrameNs, WakePeriodNs());
  for (;;) {
    const uint64_t show_ns = RetraceTimeNs(NextRetrace);
    const int64_t due_ns = pacer_.Due(show_ns, now_ns);
    if (due_ns > now_ns || stepped > kMostSkipped) break;
    // Another retrace is due before the picture stepped last could be shown: a late show leaves it out. (The
    // retraces that a slower screen, the page's animation frames, cannot show in time are not late: only a
    // picture due before the wake before this one is.)
    if (stepped > 0 && late && !PictureUnchanged()) {
      CountLeftOut();
      PictureLeftOut(frame_->retrace);
    }
    while (const std::optional<PcKeyPress> press = keys_.NextRepeat(show_ns)) Deliver(*press);
    if (!stepper()->Step()) return now_ns;
    ++stepped;
    late = now_ns - due_ns > late_after_ns;
  }
  if (stepped > 0) ShowPicture(changed_since_drawn_);
  if (after_answers_.Set() && Answered()) {
    jump_part_ = after_answers_.part;
    answers_ = AnswerKeys();
    Restart(answers_, after_answers_);
    after_answers_ = ShowPoint{};
  }
  return pacer_.Due(RetraceTimeNs(NextRetrace), now_ns);
}

void RealTimeHost::ShowPicture(bool changed) {
  if (DrawPicture(*frame_, changed)) SendPicture();
  if (changed) ++presented_;
  changed_since_drawn_ = false;
}

// The unseen run of a jump or a start point, a slice at a time; at its first seen retrace real time takes it up
// from there and its picture is shown at once. Until then the picture before the jump stays.
int64_t RealTimeHost::ShowFirstSeen(int64_t now_ns) {
  const int64_t slice_end_ns = now_ns + kUnseenSliceNs;
  while (Unseen()) {
    if (!stepper()->Step()) {
      std::fprintf(stderr, "skyward: the show ends at retrace %llu, before the point it was to start at\n",
                   static_cast<unsigned long long>(NextRetrace - 1));
      ended_unseen_ = true;
      return now_ns;
    }
    if (NowNs() >= slice_end_ns && Unseen()) return now_ns;
  }
  const int64_t seen_ns = NowNs();
  pacer_.StartAt(RetraceTimeNs(frame_->retrace), seen_ns);
  if (paused_) {
    PauseSound(true);
    paused_at_ns_ = seen_ns;
  }
  ShowPicture(true);
  return pacer_.Due(RetraceTimeNs(NextRetrace), seen_ns);
}

void RealTimeHost::Present(const FrameRecord& frame) {
  frame_ = &frame;
  if (!PictureUnchanged()) changed_since_drawn_ = true;
}

uint64_t RealTimeHost::KeyTimeNs() const { return RetraceTimeNs(frame_ ? frame_->retrace : 0); }

void RealTimeHost::OnKeys(const PcKeyTranslator::Result& result) {
  RunHostKey(result.host_key);
  if (paused_ || Unseen()) return;
  for (const PcKeyPress& press : result.presses) Deliver(press);
}

void RealTimeHost::Deliver(PcKeyPress press) {
  if (PushKey(press.character, press.scan)) KeyDelivered(press);
}

void RealTimeHost::RunHostKey(HostKey key) {
  switch (key) {
    case HostKey::None:
      return;
    case HostKey::FullScreen:
      ToggleFullScreen();
      return;
    case HostKey::Screenshot:
      if (frame_ && !Unseen()) SaveScreenshot(*frame_);
      return;
    case HostKey::Pause:
      // The virtual clock and the music stand still until Pause again; the window still answers.
      paused_ = !paused_;
      keys_.ReleaseAll();
      if (paused_) {
        paused_at_ns_ = NowNs();
      } else {
        pacer_.Hold(NowNs() - paused_at_ns_);
      }
      PauseSound(paused_);
      break;
    case HostKey::Mute:
      muted_ = !muted_;
      MuteSound(muted_);
      break;
    case HostKey::NextPart:
    case HostKey::PreviousPart:
    case HostKey::StartScreen:
      jumps_.push_back({key, 0});
      return;
  }
  ShowState(paused_, muted_);
}

void RealTimeHost::JumpToPartAsked(int part) {
  if (part >= 0 && part < static_cast<int>(kShowParts.size())) jumps_.push_back({HostKey::None, part});
}

// A jump goes where a run with the viewer's answers and no other key is at that part's start: a new run on a
// fresh machine, unseen up to there. Pause, mute and full screen stay; the picture stays until the new one.
void RealTimeHost::Jump(JumpAsked jump) {
  keys_.ReleaseAll();
  if (jump.key == HostKey::StartScreen || (jump.key == HostKey::None && jump.part == 0)) {
    JumpToPart(0);
    return;
  }
  // While a jump's unseen run goes on, the next jump goes on from where that one goes, with its answers (the new
  // run may not have read them yet).
  const bool jumping = Unseen() && jump_part_ >= 0;
  if (!jumping) answers_ = Answered() ? AnswerKeys() : std::vector<ScriptedKey>();
  if (answers_.empty()) return;  // the start screen still asks: no part to go to yet
  const int part = jumping ? jump_part_ : Part();
  const uint64_t at = frame_ ? frame_->retrace : 0;
  const uint64_t in_part = at >= PartStarted() ? at - PartStarted() : 0;
  int target = jump.part;
  if (jump.key == HostKey::NextPart) target = part + 1;
  if (jump.key == HostKey::PreviousPart) target = !jumping && in_part > kRestartPartAfter ? part : part - 1;
  if (target >= static_cast<int>(kShowParts.size())) return;
  JumpToPart(target);
}

void RealTimeHost::JumpToPart(int part) {
  jump_part_ = part;
  ShowPoint point;
  if (part > 0) {
    point.part = part;
    Restart(answers_, point);
  } else {
    // The start screen again, from its first retrace: the viewer answers anew.
    point.frame = 0;
    Restart({}, point);
  }
}

std::string RealTimeHost::AnswerScript() {
  std::string script;
  if (!Answered()) return script;
  for (const ScriptedKey& key : AnswerKeys()) script += (script.empty() ? "" : " ") + std::string(1, key.character);
  return script;
}

bool RealTimeHost::GivenUp(int64_t* ns, uint64_t* presentations) const {
  *ns = pacer_.GivenUpNs();
  *presentations = pacer_.GivenUpPresentations();
  return true;
}
