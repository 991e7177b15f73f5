// The start screen, the order of the show, the music points and the ways the program ends.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/vga.h"
#include "music/music.h"
#include "platform/keyboard.h"
#include "sequencer/demo.h"
#include "support/test_support.h"

namespace {

std::vector<ScriptedKey> Keys(const std::string& script) {
  std::vector<ScriptedKey> keys;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(script, &keys, &error)) << error;
  return keys;
}

std::string Row(int row) {
  std::string text;
  for (const TextCell& cell : TextScreen[row]) text += static_cast<char>(cell.character);
  return text.substr(0, text.find_last_not_of(' ') + 1);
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
      for (int r = 0; r < kTextRows; ++r) rows.push_back(Row(r));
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
  EXPECT_EQ(ShownView(), DisplayView::Text);
  EXPECT_EQ(Row(0), "Hope U n-joyed de Demo... Diz is de bug-fixed version of SKYWARDS from 03-06-93.");
  EXPECT_EQ(Row(1).rfind("If U want some newer information, call de K.T.V. BBS: ", 0), 0u);
  EXPECT_EQ(Row(2), "Our next Demo will be released s00n, watch out 4 it!");
  EXPECT_EQ(Cursor.row, 4);
  EXPECT_FALSE(MusicPlaying());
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
