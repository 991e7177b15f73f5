// The real-time base of the window and the page, on the show itself and a clock of the test's own: when each
// retrace is stepped and which pictures are drawn when the show keeps time, falls behind a little or far, is
// paused, or sleeps that wake too early; and where the jumps go.
#include "host/real_time_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "host/program.h"
#include "host/stepper.h"
#include "platform/clock.h"
#include "support/test_support.h"

namespace {

constexpr int64_t kMs = 1'000'000;

// The real-time base with the test's clock: sleeping moves it on (or only halfway), the show's work at chosen
// retraces takes real time, and the host's events are the test's own at the clock's moments.
class ClockHost final : public RealTimeHost {
 public:
  using RealTimeHost::RealTimeHost;
  ~ClockHost() override { StopStepper(); }

  int64_t now = 0;
  bool sleep_halfway = false;
  int64_t frame_period = 0;  // the page's way: every sleep wakes at the next animation frame of this period
  std::map<uint64_t, int64_t> work_ns;              // real time that the step of a retrace takes
  std::function<void(ClockHost&)> events;           // looked at on every poll
  struct Stepped {
    uint64_t retrace;
    int64_t at_ns;
    bool changed;
  };
  std::vector<Stepped> stepped;
  std::vector<uint64_t> drawn, left_out;  // the retraces drawn with a new picture, and those left out
  std::vector<std::pair<uint64_t, bool>> draws;  // every picture drawn, and whether it was told new

  void Press(HostKey key) { RunHostKey(key); }
  using RealTimeHost::GivenUp;
  void End() { EndShow(0); }

 protected:
  int64_t NowNs() override { return now; }
  void SleepUntilNs(int64_t due_ns) override {
    if (frame_period)
      now = (now / frame_period + 1) * frame_period;
    else if (due_ns > now)
      now = sleep_halfway ? now + (due_ns - now + 1) / 2 : due_ns;
  }
  int64_t WakePeriodNs() const override { return frame_period ? frame_period : RealTimeHost::WakePeriodNs(); }
  void PollEvents() override {
    if (events) events(*this);
  }
  void WaitForEvents(int64_t timeout_ns) override {
    now += timeout_ns;
    PollEvents();
  }
  bool DrawPicture(const FrameRecord& frame, bool changed) override {
    if (changed) drawn.push_back(frame.retrace);
    draws.push_back({frame.retrace, changed});
    return changed;
  }
  void SendPicture() override {}
  void PictureLeftOut(uint64_t retrace) override { left_out.push_back(retrace); }
  void ShowState(bool, bool) override {}
  void ToggleFullScreen() override {}
  void SaveScreenshot(const FrameRecord&) override {}
  void PauseSound(bool) override {}
  void MuteSound(bool) override {}
  void ConsoleLine(const std::string&) override {}
  void Present(const FrameRecord& frame) override {
    RealTimeHost::Present(frame);
    stepped.push_back({frame.retrace, now, !PictureUnchanged()});
    if (const auto work = work_ns.find(frame.retrace); work != work_ns.end()) now += work->second;
  }
};

Options ShowOptions() {
  Options options;
  options.machine = "unlimited";
  options.time = TimeOfDay{20, 15, 7, 42};
  options.data_folder = SKYWARD_DATA_DIR;
  return options;
}

std::vector<ScriptedKey> Keys(const std::string& script) {
  std::vector<ScriptedKey> keys;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(script, &keys, &error)) << error;
  return keys;
}

// Runs the show in real time until the clock passes until_ns.
void RunUntil(ClockHost& host, int64_t until_ns, std::function<void(ClockHost&)> events = {}) {
  host.events = [until_ns, events](ClockHost& h) {
    if (events) events(h);
    if (h.now >= until_ns) h.End();
  };
  host.Run();
  std::string error;
  host.Finish(0, &error);
}

// The longest run of changed pictures in a row that were never drawn.
size_t LongestUndrawn(const ClockHost& host) {
  std::set<uint64_t> drawn(host.drawn.begin(), host.drawn.end());
  size_t longest = 0, run = 0;
  for (const ClockHost::Stepped& step : host.stepped) {
    if (!step.changed) continue;
    run = drawn.count(step.retrace) ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return longest;
}

// Whether a picture was ever drawn as "unchanged" while a changed one stepped since the last new one was never
// drawn: the screen would go on showing an older picture.
bool ShowsAStalePicture(const ClockHost& host) {
  std::map<uint64_t, bool> changed;
  for (const ClockHost::Stepped& step : host.stepped) changed[step.retrace] = step.changed;
  uint64_t last_new = 0;
  for (const auto& [retrace, told_new] : host.draws) {
    if (told_new) {
      last_new = retrace;
      continue;
    }
    for (uint64_t r = last_new + 1; r <= retrace; ++r)
      if (changed[r]) return true;
  }
  return false;
}

TEST(RealTime, EachRetraceIsSteppedAtItsTimeAndEveryNewPictureDrawn) {
  for (const bool halfway : {false, true}) {  // a sleep that wakes halfway to its time must not step early
    SCOPED_TRACE(halfway ? "sleeps wake halfway" : "sleeps wake on time");
    ResetMachine(MachineSetupOf(ShowOptions()));
    ClockHost host(ShowOptions(), Keys("y 6"));
    host.sleep_halfway = halfway;
    RunUntil(host, 40'000 * kMs);
    ASSERT_GT(host.stepped.size(), 2700u);
    for (const ClockHost::Stepped& step : host.stepped)
      ASSERT_GE(step.at_ns, static_cast<int64_t>(RetraceTimeNs(step.retrace))) << "retrace " << step.retrace;
    EXPECT_EQ(LongestUndrawn(host), 0u);
    EXPECT_TRUE(host.left_out.empty());
  }
}

TEST(RealTime, ALateShowLeavesOutAtMostSixPicturesInARowAndAFarLateOneGivesTheTimeUp) {
  struct Case {
    const char* what;
    int64_t stall_ns;             // the step of retrace 1000 (the dot curve) takes this long
    uint64_t first_drawn_after;   // the first retrace drawn after retrace 1000
    size_t left_out;              // changed pictures left out after it
    bool given_up;
  } cases[] = {
      {"on time", 0, 1001, 0, false},
      {"less than a frame late", 10 * kMs, 1001, 0, false},
      {"two frames late", 30 * kMs, 1002, 1, false},
      // Every seventh retrace is still shown; then the show catches up, leaving one more out.
      {"ten frames late", 10 * 14'285'714, 1007, 7, false},
      {"a second late", 1000 * kMs, 1001, 0, true},           // more than 250 ms: the time is given up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMachine(MachineSetupOf(ShowOptions()));
    ClockHost host(ShowOptions(), Keys("y 6"));
    host.work_ns[1000] = c.stall_ns;
    RunUntil(host, 20'000 * kMs);
    const auto after = std::find_if(host.drawn.begin(), host.drawn.end(), [](uint64_t r) { return r > 1000; });
    ASSERT_NE(after, host.drawn.end());
    EXPECT_EQ(*after, c.first_drawn_after);
    EXPECT_EQ(host.left_out.size(), c.left_out);
    EXPECT_LE(LongestUndrawn(host), 6u);
    EXPECT_FALSE(ShowsAStalePicture(host));
    int64_t given_up_ns = 0;
    uint64_t presentations = 0;
    ASSERT_TRUE(host.GivenUp(&given_up_ns, &presentations));
    if (c.given_up) {
      EXPECT_GT(given_up_ns, 980 * kMs);
      EXPECT_LE(given_up_ns, c.stall_ns);
    } else {
      EXPECT_EQ(given_up_ns, 0);
    }
  }
}

TEST(RealTime, APictureLeftOutBeforeAStillOneIsDrawnWithIt) {
  // A fade changes the colours every second retrace: a stall before a change leaves the change out, and the
  // still retrace after it must be drawn as new.
  ResetMachine(MachineSetupOf(ShowOptions()));
  ClockHost on_time(ShowOptions(), Keys("y 6"));
  RunUntil(on_time, 12'000 * kMs);
  uint64_t stall = 0;
  for (size_t i = 0; i + 2 < on_time.stepped.size() && !stall; ++i)
    if (on_time.stepped[i].retrace > 200 && on_time.stepped[i + 1].changed && !on_time.stepped[i + 2].changed)
      stall = on_time.stepped[i].retrace;
  ASSERT_NE(stall, 0u);
  ResetMachine(MachineSetupOf(ShowOptions()));
  ClockHost late(ShowOptions(), Keys("y 6"));
  late.work_ns[stall] = 30 * kMs;
  RunUntil(late, 12'000 * kMs);
  EXPECT_EQ(late.left_out, std::vector<uint64_t>{stall + 1});
  EXPECT_FALSE(ShowsAStalePicture(late));
}

TEST(RealTime, ASlowerScreenLeavesNothingOutUntilTheShowFallsBehindIt) {
  // At 60 animation frames a second, one wake in six steps two retraces: the first of them was never late.
  constexpr int64_t kSixtiethNs = 16'666'667;
  ResetMachine(MachineSetupOf(ShowOptions()));
  ClockHost on_time(ShowOptions(), Keys("y 6"));
  on_time.frame_period = kSixtiethNs;
  RunUntil(on_time, 20'000 * kMs);
  ASSERT_GT(on_time.stepped.size(), 1300u);
  EXPECT_EQ(on_time.left_out, std::vector<uint64_t>{});
  EXPECT_FALSE(ShowsAStalePicture(on_time));
  // A stall of three frames, in the dot curve that changes at every retrace: what was due before the wake
  // before is left out.
  ResetMachine(MachineSetupOf(ShowOptions()));
  ClockHost late(ShowOptions(), Keys("y 6"));
  late.frame_period = kSixtiethNs;
  const uint64_t stall = 14 * kRetracesPerSecond;
  late.work_ns[stall] = 3 * kSixtiethNs;
  RunUntil(late, 20'000 * kMs);
  EXPECT_FALSE(late.left_out.empty());
  for (const uint64_t retrace : late.left_out) EXPECT_TRUE(retrace > stall && retrace < stall + 6) << retrace;
  EXPECT_FALSE(ShowsAStalePicture(late));
}

TEST(RealTime, APauseHoldsTheShowsTimeAndTheRetraceBeforeItStaysDrawn) {
  ResetMachine(MachineSetupOf(ShowOptions()));
  ClockHost host(ShowOptions(), Keys("y 6"));
  bool paused = false, resumed = false;
  uint64_t paused_after = 0;
  RunUntil(host, 30'000 * kMs, [&](ClockHost& h) {
    if (!paused && h.now >= 14'000 * kMs) {  // the dot curve
      paused = true;
      paused_after = h.stepped.back().retrace;
      h.Press(HostKey::Pause);
    } else if (paused && !resumed && h.now >= 17'000 * kMs) {
      resumed = true;
      h.Press(HostKey::Pause);
    }
  });
  ASSERT_TRUE(resumed);
  for (const ClockHost::Stepped& step : host.stepped) {
    if (step.retrace <= paused_after) continue;
    // Nothing ran while paused, and every later retrace is due three seconds later.
    ASSERT_GE(step.at_ns, static_cast<int64_t>(RetraceTimeNs(step.retrace)) + 3000 * kMs) << step.retrace;
    ASSERT_LT(step.at_ns, static_cast<int64_t>(RetraceTimeNs(step.retrace)) + 3100 * kMs) << step.retrace;
  }
  EXPECT_EQ(LongestUndrawn(host), 0u);
  // A pause is no time given up.
  int64_t given_up_ns = 0;
  uint64_t presentations = 0;
  ASSERT_TRUE(host.GivenUp(&given_up_ns, &presentations));
  EXPECT_EQ(given_up_ns, 0);
}

TEST(RealTime, JumpsGoToThePartStartsOfARunWithTheAnswers) {
  // The part starts of a run with the answers "y 6" and no other key.
  const Options options = ShowOptions();
  std::map<int, uint64_t> starts;
  for (int part : {2, 3, 4, 5}) {
    ShowPoint point;
    point.part = part;
    starts[part] = FindShowPoint(options, Keys("y 6"), point).retrace;
  }
  struct Case {
    const char* what;
    int64_t at_ns;  // when the keys are pressed
    std::vector<HostKey> keys;
    int part;       // where the run after them starts
    bool asked = false;  // the part asked for by the host's own list instead of keys
  } cases[] = {
      {"next from the dot curve", 12'500 * kMs, {HostKey::NextPart}, 3},
      {"previous, three seconds into the dot curve", 14'500 * kMs, {HostKey::PreviousPart}, 2},
      {"previous, a second into the elastic curve", static_cast<int64_t>(RetraceTimeNs(starts[3])) + 1000 * kMs,
       {HostKey::PreviousPart}, 2},
      // The second before the first's run has read its answers.
      {"next three times at once", 12'500 * kMs, {HostKey::NextPart, HostKey::NextPart, HostKey::NextPart}, 5},
      {"a part from the host's list", 12'500 * kMs, {}, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMachine(MachineSetupOf(options));
    ClockHost host(options, Keys("y 6"));
    bool pressed = false;
    size_t before = 0;
    RunUntil(host, c.at_ns + 2000 * kMs, [&](ClockHost& h) {
      if (!pressed && h.now >= c.at_ns) {
        pressed = true;
        before = h.stepped.size();
        for (const HostKey key : c.keys) h.Press(key);
        if (c.asked) h.JumpToPartAsked(c.part);
      }
    });
    ASSERT_TRUE(pressed);
    ASSERT_GT(host.stepped.size(), before);
    EXPECT_EQ(host.stepped[before].retrace, starts[c.part]);
  }
}

}  // namespace
