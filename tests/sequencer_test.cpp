// The start screen, the order of the show, the music points, the out-of-memory stop of every effect and the
// ways the program ends.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "display/vga.h"
#include "effects/effects.h"
#include "music/music.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "sequencer/demo.h"
#include "support/test_support.h"

namespace {

std::vector<ScriptedKey> Keys(const std::string& script) {
  std::vector<ScriptedKey> keys;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(script, &keys, &error)) << error;
  return keys;
}

// The steps in the order they were seen in the frames.
std::vector<std::string> Steps(const TestRun& run) {
  std::vector<std::string> steps;
  for (const RecordedFrame& frame : run.frames)
    if (steps.empty() || steps.back() != frame.step) steps.push_back(frame.step);
  return steps;
}

const std::vector<std::string> kShowSteps = {
    "ShowIntroPicture", "DotCurve",     "ElasticCurve", "FontScroller1",
    "ShadeBobs1",    "ShadeBobs2",       "ShadeBobs3",   "ShadeBobs4",   "ShadeBobs5",
    "FontScroller2", "PlasmaCloud",      "SineWobble",   "FontScroller3", "EndAnimation"};

// The steps as the frames show them, with the sound's starts ("sound R Hz") and stops ("silence") where they
// fall between two frames; the step after an event is named again, so an event inside a step shows as well.
std::vector<std::string> Timeline(const TestRun& run) {
  std::vector<std::string> timeline;
  std::string last_step;
  size_t next_event = 0;
  const auto events_before = [&](size_t frame) {
    for (; next_event < run.sound_events.size() && run.sound_events[next_event].retraces <= frame; ++next_event) {
      const uint32_t rate = run.sound_events[next_event].rate_hz;
      timeline.push_back(rate ? "sound " + std::to_string(rate) + " Hz" : "silence");
      last_step.clear();
    }
  };
  for (size_t i = 0; i < run.frames.size(); ++i) {
    events_before(i);
    if (run.frames[i].step != last_step) timeline.push_back(last_step = run.frames[i].step);
  }
  events_before(run.frames.size());
  return timeline;
}

}  // namespace

TEST(ScrollTexts, HaveTheirLengths) {
  EXPECT_EQ(kScrollText1.size(), 242u);
  EXPECT_EQ(kScrollText2.size(), 244u);
  EXPECT_EQ(kScrollText3.size(), 238u);
}

TEST(StartScreen, IgnoresOtherKeysAndEchoesTheAnswerBetweenTheArrows) {
  // Keys that are not answers are dropped without echo; the answers wait at the start.
  TestRun run("unlimited", 0, Keys("x 7 enter f1 n"));
  std::vector<std::string> rows;
  run.on_retrace = [&rows](uint64_t) {
    if (rows.empty())
      for (int r = 0; r < kTextRows; ++r) rows.push_back(TextRow(r));
  };
  EXPECT_EQ(run.Run(RunDemo), -1);
  EXPECT_EQ(MusicAnswer, 'n');
  // Four empty rows; two rows of advice, an empty one, two more; two empty rows; the question, an empty row.
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[4], "If u have a slowa machine (e.g. 386sx or 386dx 20MHZ) u MUST remove all not");
  EXPECT_EQ(rows[5], "needed TSRs, like EMM386 or QEMM, 4 maximum per4mance while playing de sound...");
  EXPECT_EQ(rows[6], "");
  EXPECT_EQ(rows[7], "U only need about 416kb of free memory 2 run diz demostration. So if u remove de");
  EXPECT_EQ(rows[8], "memory managers u won't have any more problems...");
  EXPECT_EQ(rows[11], "Do u wanna hear de c00l SOUND-BLASTER muzak [Y/N]?");
  EXPECT_EQ(rows[13], "====> n <====");
  for (int r = 14; r < 25; ++r) EXPECT_EQ(rows[r], "") << "no speed menu after n";
  EXPECT_TRUE(MusicFileName.empty()) << "no module starts";
}

TEST(StartScreen, CapitalYAsksForTheSpeedLikeSmallY) {
  TestRun run("unlimited", 0, Keys("Y 0 9 4"));
  EXPECT_EQ(run.Run(RunDemo), -1);
  EXPECT_EQ(MusicAnswer, 'Y');
  EXPECT_EQ(SpeedAnswer, '4');
  EXPECT_EQ(MixRate, 10000);
  EXPECT_EQ(MusicFileName, "skyward.004");  // both modules were tried
}

TEST(StartScreen, AScanCodeEqualToAnAnswerIsAccepted) {
  // Alt+N gives 0 and then scan code 31h, which is the character "1".
  TestRun run("unlimited", 0, Keys("y alt+n"));
  EXPECT_EQ(run.Run(RunDemo), -1);
  EXPECT_EQ(SpeedAnswer, '1');
  EXPECT_EQ(MixRate, 5000);
}

TEST(Sequence, RunsEveryStepInOrderAndEndsOnTheEndScreen) {
  // The answers come after a while, so the start screen is shown; every part is followed by its fade.
  TestRun run("486dx2", 0, Keys("@10 y @20 5"));
  EXPECT_EQ(run.Run(RunDemo), -1);
  std::vector<std::string> expected = {"StartScreen", "FadeOut"};
  for (const std::string& step : kShowSteps) {
    expected.push_back(step);
    expected.push_back("FadeOut");
  }
  EXPECT_EQ(Steps(run), expected);
  // The parts by which the recorder names its chapters and clips: the steps seen but the fades, then the end
  // screen.
  std::vector<std::string> parts;
  for (const std::string& step : Steps(run))
    if (step != "FadeOut") parts.push_back(step);
  parts.push_back("EndScreen");
  EXPECT_EQ(parts, kShowParts);
  EXPECT_EQ(ShownView(), DisplayView::Text);
  EXPECT_EQ(TextRow(0), "Hope U n-joyed de Demo... Diz is de bug-fixed version of SKYWARDS from 03-06-93.");
  EXPECT_EQ(TextRow(1).rfind("If U want some newer information, call de K.T.V. BBS: ", 0), 0u);
  EXPECT_EQ(TextRow(2), "Our next Demo will be released s00n, watch out 4 it!");
  EXPECT_EQ(Cursor.row, 4);
  EXPECT_FALSE(MusicPlaying());
}

// When music plays over the show, with a key at every retrace so that each part ends soon: silent through the
// intro, the first module from the dot curve to the fade after the third scroll text, the second through the end
// animation, stopped before the end screen; each at the mixing rate of the speed answer.
TEST(Sequence, MusicPlaysFromTheDotCurveAndThroughTheEndAnimationAtTheRateOfTheSpeedAnswer) {
  struct Case {
    const char* keys;
    uint32_t rate_hz;  // 0: no music
  };
  const Case cases[] = {{"n", 0},        {"y 1", 5000},  {"y 2", 6000}, {"y 3", 8000},
                        {"y 4", 10000}, {"y 5", 12000}, {"y 6", 16000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TestRun run("unlimited", 0, Keys(c.keys));
    run.on_retrace = [](uint64_t) { PushKey('q', 0x10); };
    EXPECT_EQ(run.Run(RunDemo), -1);
    // The steps that showed frames (parts that end before a retrace show none), with the music's points.
    const std::string sound = "sound " + std::to_string(c.rate_hz) + " Hz";
    std::vector<std::string> expected;
    for (const std::string& step : Steps(run)) {
      if (c.rate_hz && step == "DotCurve") expected.push_back(sound);
      if (c.rate_hz && step == "EndAnimation") expected.insert(expected.end(), {"silence", sound});
      expected.push_back(step);
    }
    if (c.rate_hz) expected.push_back("silence");
    EXPECT_EQ(Timeline(run), expected);
    EXPECT_EQ(run.FramesOf("DotCurve").size(), 2u);  // the key ends every part after its first key test
    EXPECT_FALSE(run.FramesOf("EndAnimation").empty());
    // Every start and stop comes between two parts, the last one before the end screen is written.
    for (const SoundEvent& event : run.sound_events) EXPECT_EQ(event.step, "FadeOut");
  }
}

TEST(Sequence, TheTextScreenFadesTwoFramesPerPassToBlack) {
  TestRun run("unlimited", 0, Keys("n"));
  std::array<uint8_t, 768> last_text_dac{};
  run.on_retrace = [&](uint64_t) {
    if (ShownView() == DisplayView::Text) last_text_dac = Dac.entries;
  };
  run.Run(RunDemo);
  std::vector<const RecordedFrame*> fade;
  for (const RecordedFrame& frame : run.frames) {
    if (frame.step != "FadeOut") break;
    fade.push_back(&frame);
  }
  ASSERT_EQ(fade.size(), 126u);  // bright white text is 63 units from black
  EXPECT_EQ(fade.front()->view, DisplayView::Text);
  EXPECT_NE(fade[0]->dac_crc, fade[1]->dac_crc) << "the first pass shows after its second retrace";
  for (uint8_t component : last_text_dac) EXPECT_EQ(component, 0);
}

TEST(Sequence, KeysNeverCarryOverIntoTheNextPart) {
  TestRun run("486dx2", 0, Keys("n"));
  run.on_retrace = [](uint64_t) { PushKey('q', 0x10); };  // a key at every retrace
  EXPECT_EQ(run.Run(RunDemo), -1);
  for (const std::string& step : kShowSteps) EXPECT_FALSE(run.FramesOf(step).empty()) << step;
}

// Each effect's memory request at the boundary: with one kilobyte less than it asks for (the end animation's
// three requests each), the program stops at once with the message in text mode and exit code 0, keeping
// the blocks obtained before (they go with the program's end); with enough it runs (a key ends it soon).
TEST(OutOfMemory, EachEffectStopsTheProgramWithTheMessageWhenItsRequestFails) {
  struct Case {
    const char* effect;
    std::function<void()> run;
    uint32_t memory_kb;
    bool stops;
    uint32_t free_paragraphs_after;  // when it stops
  };
  const auto scroller = [] {
    ScrollText = kScrollText1;
    FontScroller();
  };
  const auto bobs = [] { ShadeBobs(1); };
  const Case cases[] = {
      {"ShowIntroPicture", ShowIntroPicture, 93, true, 93 * 64},  // 6,000 paragraphs
      {"ShowIntroPicture", ShowIntroPicture, 94, false, 0},
      {"FontScroller", scroller, 62, true, 62 * 64},  // 4,000 paragraphs
      {"FontScroller", scroller, 63, false, 0},
      {"ShadeBobs", bobs, 93, true, 93 * 64},  // 6,000 paragraphs for the paths
      {"ShadeBobs", bobs, 94, false, 0},
      {"SineWobble", SineWobble, 62, true, 62 * 64},  // 4,000 paragraphs
      {"SineWobble", SineWobble, 63, false, 0},
      {"EndAnimation", EndAnimation, 49, true, 3136},  // 3,200 paragraphs three times
      {"EndAnimation", EndAnimation, 99, true, 3136},
      {"EndAnimation", EndAnimation, 149, true, 3136},
      {"EndAnimation", EndAnimation, 150, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.effect << " with " << c.memory_kb << " KB");
    TestRun run("unlimited", c.memory_kb, Keys("x"));
    if (!c.stops) {
      EXPECT_EQ(run.Run(c.run), -1);
      continue;
    }
    EXPECT_EQ(run.Run(c.run), 0);
    EXPECT_EQ(ShownView(), DisplayView::Text);
    EXPECT_EQ(TextRow(0), "Hey guy! Not enuff free memory 2 run diz Demo...");
    EXPECT_TRUE(run.frames.empty()) << "nothing of the effect is shown";
    EXPECT_EQ(FreeParagraphs(), c.free_paragraphs_after);
  }
}

TEST(Program, OutOfMemoryAtAModuleStartEndsWithTheMessage) {
  // A module bigger than the free memory: the player cannot reserve it (status 4).
  const std::string dir = MakeTempDir();
  for (const char* name : {"skyward.001", "skyward.002", "skyward.004"})
    std::filesystem::copy_file(std::string(SKYWARD_DATA_DIR) + "/" + name, dir + "/" + name);
  std::ofstream(dir + "/skyward.003", std::ios::binary) << std::string(300 * 1024, 'x');
  const ProcessResult result =
      RunSkyward({"--headless", "--keys", "y 5", "--machine", "unlimited", "--memory", "250", "--data", dir,
                  "--frame-log", dir + "/frames"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out.find("Hey guy! Not enuff free memory 2 run diz Demo...\n"), std::string::npos);
  EXPECT_EQ(result.out.find("Hope U"), std::string::npos);
  const std::string log = ReadTextFile(dir + "/frames");
  EXPECT_EQ(log.find("DotCurve"), std::string::npos) << "the show stops at the first module start";
  std::filesystem::remove_all(dir);
}

TEST(Program, EndsWithTheseExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* text;  // in stdout or stderr
  };
  const std::string empty_dir = MakeTempDir();
  const std::vector<Case> cases = {
      {{"--headless", "--keys", "n", "--machine", "unlimited"}, 0, "watch out 4 it!"},
      {{"--headless", "--keys", "y 5", "--memory", "1"}, 0, "Hey guy! Not enuff free memory 2 run diz Demo..."},
      {{"--headless", "--keys", "n", "--data", empty_dir}, 2, "Runtime error 2 at "},
      {{"--headless"}, 64, "no more keys"},
      {{"--headless", "--keys", "x"}, 64, "no more keys"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = RunSkyward(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.args.back();
    EXPECT_NE((result.out + result.err).find(c.text), std::string::npos) << c.text << "\n" << result.out << result.err;
  }
  std::filesystem::remove_all(empty_dir);
}
