// The libretro core in the tests' own frontend against the native program: the same frame log, the same mix,
// the geometry at the mode changes, input by keyboard and gamepad, reset and a second load, bad content.
#include <gtest/gtest.h>
#include <libretro.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "display/frame_record.h"
#include "libretro/frontend.h"
#include "picture/frame.h"
#include "sequencer/demo.h"
#include "support/test_support.h"

namespace {

constexpr const char* kTime = "20:15:07.42";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A key script of single characters, a few key names and @N, as key presses of the frontend by frame: a key
// without a character as its key code alone, Enter with the carriage return that frontends send with it.
std::map<uint64_t, std::vector<KeyPress>> KeysOf(const std::string& script) {
  std::map<uint64_t, std::vector<KeyPress>> keys;
  std::istringstream in(script);
  uint64_t at = 0;
  for (std::string word; in >> word;) {
    if (word[0] == '@')
      at = std::stoull(word.substr(1));
    else if (word == "space")
      keys[at].push_back({RETROK_SPACE, ' '});
    else if (word == "enter")
      keys[at].push_back({RETROK_RETURN, '\r'});
    else if (word == "esc")
      keys[at].push_back({RETROK_ESCAPE, 0});
    else if (word == "f1")
      keys[at].push_back({RETROK_F1, 0});
    else if (word == "up")
      keys[at].push_back({RETROK_UP, 0});
    else
      keys[at].push_back({static_cast<unsigned>(word[0]), static_cast<uint32_t>(word[0])});
  }
  return keys;
}

// The core's own frame log and fixed time of day, through its diagnostic options.
void CoreOptions(const std::string& dir) {
  setenv("SKYWARD_LIBRETRO_OPTIONS", (std::string("--time ") + kTime + " --frame-log " + dir + "/core.log").c_str(), 1);
}

std::vector<std::string> NativeFrameLog(const std::string& machine, const std::string& keys, const std::string& dir) {
  const ProcessResult run = RunSkyward({"--headless", "--machine", machine, "--keys", keys, "--time", kTime,
                                        "--frame-log", dir + "/native.log"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return Lines(ReadTextFile(dir + "/native.log"));
}

// Each retrace's picture in an in-process run of the show, converted afresh from its frame record: the CRC-32 of
// its XRGB8888 pixels as a frontend takes them, and whether the display found it the same as the one before.
struct FreshPicture {
  uint32_t crc;
  bool same_as_last;
};
std::vector<FreshPicture> FreshPictures(const std::string& machine, const std::string& script) {
  std::vector<ScriptedKey> keys;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(script, &keys, &error)) << error;
  std::vector<FreshPicture> pictures;
  std::vector<uint32_t> argb(size_t{kTextPixelWidth} * kTextPixelHeight);
  ColourTable colours;
  TestRun run(machine, 0, keys, TimeOfDay{20, 15, 7, 42});
  ShowDosPrompt();  // as the program starts
  run.on_retrace = [&](uint64_t) {
    const FrameRecord& frame = ShownFrame;
    if (pictures.empty() || !frame.same_as_last) {
      FrameToRgb(frame, colours.Of(frame.dac), argb.data());
      const auto bytes = static_cast<uInt>(FrameWidth(frame) * FrameHeight(frame) * 4);
      pictures.push_back({static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(argb.data()), bytes)), false});
    } else {
      pictures.push_back({pictures.back().crc, true});
    }
  };
  run.Run(RunDemo);
  return pictures;
}

class Core : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(SKYWARD_LIBRETRO_CORE).empty()) GTEST_SKIP() << "libretro.h not found: the core is not built";
    dir_ = MakeTempDir();
    CoreOptions(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

// The frame log, the geometry and every picture: each one the native record of its retrace converted afresh, so
// that a pixel the core's painting left stale (after a palette change, a fade of the text screen, a mode change)
// shows. A picture that the display found unchanged is a dupe frame where the frontend takes them.
TEST_F(Core, FrameLogGeometryAndPicturesEqualTheNativeRun) {
  struct Case {
    const char* machine;
    const char* keys;
    bool can_dupe;
  } cases[] = {{"unlimited", "y 6 @900 space @1700 space @2600 space", true},
               {"unlimited", "n @1500 space @4000 space", true},
               {"486dx2", "y 6 @900 space @1700 space @2600 space", true},
               {"486dx2", "y 2 @3000 space @9000 space", false},
               {"unlimited", "y 6 @900 esc @1200 f1 @1700 enter @2200 up", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.machine) + ": " + c.keys + (c.can_dupe ? "" : ", no dupes"));
    const std::vector<std::string> native = NativeFrameLog(c.machine, c.keys, dir_);
    ASSERT_GT(native.size(), 10000u);
    const std::vector<FreshPicture> fresh = FreshPictures(c.machine, c.keys);
    ASSERT_GT(fresh.size(), 10000u);
    Frontend frontend(SKYWARD_LIBRETRO_CORE);
    ASSERT_TRUE(frontend.Loaded());
    frontend.can_dupe = c.can_dupe;
    frontend.variables = {{"skyward_machine", c.machine}, {"skyward_answers", "ask"}};
    frontend.keys = KeysOf(c.keys);
    ASSERT_TRUE(frontend.Load());
    EXPECT_EQ(frontend.fps, 70.0);
    EXPECT_FLOAT_EQ(static_cast<float>(frontend.aspect), 4.0f / 3.0f);
    EXPECT_EQ(frontend.base_width * 10 + frontend.base_height, 640u * 10 + 400u) << "the start screen's size";
    frontend.Run(native.size() - 1 + 200);  // and the end screen, held
    frontend.Unload();
    const std::vector<std::string> core = Lines(ReadTextFile(dir_ + "/core.log"));
    ASSERT_EQ(core.size(), frontend.frames.size() + 1);
    EXPECT_TRUE(std::equal(native.begin(), native.end(), core.begin())) << "the frame logs differ";
    // Every frame at the size of its view, and the geometry told exactly where the view changes.
    std::vector<uint64_t> view_changes, told;
    for (size_t i = 1; i < core.size(); ++i) {
      const bool text = core[i].find(" text ") != std::string::npos;
      const SeenFrame& seen = frontend.frames[i - 1];
      ASSERT_EQ(seen.width, text ? 640u : 320u) << core[i];
      ASSERT_EQ(seen.height, text ? 400u : 200u) << core[i];
      if (i > 1 && frontend.frames[i - 2].width != seen.width) view_changes.push_back(i);
    }
    for (const AvChange& change : frontend.changes)
      if (change.sample_rate == 0 ||
          std::find(view_changes.begin(), view_changes.end(), change.frame) != view_changes.end())
        told.push_back(change.frame);
    EXPECT_EQ(view_changes.size(), 2u) << "to graphics after the start screen, to text for the end screen";
    EXPECT_EQ(told, view_changes);
    size_t dupes = 0;
    for (size_t i = 0; i < fresh.size() && i < frontend.frames.size(); ++i) {
      const SeenFrame& seen = frontend.frames[i];
      ASSERT_EQ(seen.crc, fresh[i].crc) << "the picture differs from the native one: " << core[i + 1];
      if (i > 0 && fresh[i].same_as_last) {
        ASSERT_EQ(seen.dupe, c.can_dupe) << core[i + 1];
      }
      dupes += seen.dupe;
    }
    if (c.can_dupe) {
      EXPECT_GT(dupes, 1000u);
    } else {
      EXPECT_EQ(dupes, 0u) << "a dupe frame to a frontend that cannot take them";
    }
  }
}

// The native mix: the sound track of a lossless recording, decoded to raw samples.
std::vector<int16_t> NativeMix(const std::string& keys, const std::string& dir) {
  const ProcessResult run = RunSkyward({"--machine", "unlimited", "--keys", keys, "--time", kTime, "--record",
                                        dir + "/show.mkv"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string command = "ffmpeg -v error -nostdin -i " + dir + "/show.mkv -map 0:a -f s16le -c:a pcm_s16le " +
                              dir + "/show.raw";
  EXPECT_EQ(std::system(command.c_str()), 0);
  const std::vector<uint8_t> bytes = ReadBytes(dir + "/show.raw");
  std::vector<int16_t> samples(bytes.size() / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

uint64_t AudioFrames(uint32_t rate, uint64_t video_frame) { return rate * video_frame / 70; }

TEST_F(Core, MixEqualsTheNativeMixWithNoDrift) {
  if (std::system("command -v ffmpeg >/dev/null") != 0) GTEST_SKIP() << "ffmpeg not found: no native mix";
  const std::string keys = "y 5 @900 space @1700 space @2600 space @5000 space";
  const std::vector<int16_t> native = NativeMix(keys, dir_);
  Frontend frontend(SKYWARD_LIBRETRO_CORE);
  frontend.variables = {{"skyward_machine", "unlimited"}, {"skyward_answers", "ask"}};
  frontend.keys = KeysOf(keys);
  ASSERT_TRUE(frontend.Load());
  EXPECT_EQ(frontend.sample_rate, 16000.0);
  const uint64_t frames = 12000;
  frontend.Run(frames);
  // One rate change, to the answer's 12 kHz, with silence before it at 16 kHz.
  uint64_t told_at = 0;
  for (const AvChange& change : frontend.changes)
    if (change.sample_rate != 0) {
      EXPECT_EQ(told_at, 0u) << "a second rate change";
      told_at = change.frame;
      EXPECT_EQ(change.sample_rate, 12000.0);
    }
  ASSERT_GT(told_at, 1u);
  size_t before = 0;
  for (uint64_t f = 1; f < told_at; ++f) {
    // Each frame carries exactly the samples between its cuts.
    ASSERT_EQ(frontend.audio_per_frame[f - 1], AudioFrames(16000, f - 1) - AudioFrames(16000, f - 2 + (f == 1)))
        << "frame " << f;
    before += 2 * frontend.audio_per_frame[f - 1];
  }
  for (uint64_t f = told_at; f <= frames; ++f)
    ASSERT_EQ(frontend.audio_per_frame[f - 1], AudioFrames(12000, f - 1) - AudioFrames(12000, f - 2)) << "frame " << f;
  EXPECT_TRUE(std::all_of(frontend.audio.begin(), frontend.audio.begin() + static_cast<long>(before),
                          [](int16_t s) { return s == 0; }));
  // From the frame of the change on, the core's sound is the recording's, sample for sample.
  const std::vector<int16_t> after(frontend.audio.begin() + static_cast<long>(before), frontend.audio.end());
  const size_t from = 2 * AudioFrames(12000, told_at - 2);
  ASSERT_GE(native.size(), from + after.size());
  EXPECT_TRUE(std::equal(after.begin(), after.end(), native.begin() + static_cast<long>(from)))
      << "the mix differs from the recording's";
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](int16_t s) { return s != 0; }));
}

TEST_F(Core, NoMusicIsSilenceAtOneRate) {
  Frontend frontend(SKYWARD_LIBRETRO_CORE);
  frontend.variables = {{"skyward_machine", "unlimited"}, {"skyward_answers", "no music"}};
  ASSERT_TRUE(frontend.Load());
  frontend.Run(3000);
  EXPECT_TRUE(frontend.changes.size() >= 1 && frontend.changes.size() <= 3);
  for (const AvChange& change : frontend.changes) EXPECT_EQ(change.sample_rate, 0.0);
  EXPECT_EQ(frontend.audio.size(), 2 * AudioFrames(16000, 2999));
  EXPECT_TRUE(std::all_of(frontend.audio.begin(), frontend.audio.end(), [](int16_t s) { return s == 0; }));
}

// What a run gave, for comparing runs: the pictures, the sound, the changes told.
struct Seen {
  std::vector<std::pair<unsigned, uint32_t>> pictures;
  std::vector<int16_t> audio;
  std::vector<std::pair<uint64_t, double>> changes;
  bool operator==(const Seen&) const = default;
};
Seen SeenOf(const Frontend& frontend) {
  Seen seen;
  for (const SeenFrame& frame : frontend.frames) seen.pictures.emplace_back(frame.width, frame.crc);
  seen.audio = frontend.audio;
  for (const AvChange& change : frontend.changes) seen.changes.emplace_back(change.frame, change.sample_rate);
  return seen;
}

TEST_F(Core, ResetAndASecondLoadEqualAFreshLoad) {
  const std::string keys = "y 6 @900 space @1700 space";
  constexpr uint64_t kFrames = 4000;  // into the scroller, with music
  Seen fresh;
  {
    Frontend frontend(SKYWARD_LIBRETRO_CORE);
    frontend.variables = {{"skyward_machine", "unlimited"}, {"skyward_answers", "ask"}};
    frontend.keys = KeysOf(keys);
    ASSERT_TRUE(frontend.Load());
    frontend.Run(kFrames);
    fresh = SeenOf(frontend);
    frontend.Unload();
    // A second load in the same process, with the same options.
    frontend.Forget();
    ASSERT_TRUE(frontend.Load());
    frontend.Run(kFrames);
    EXPECT_TRUE(SeenOf(frontend) == fresh) << "a second load differs from the first";
  }
  // A reset after a run on another machine (with other answers), the machine option changed before it.
  Frontend frontend(SKYWARD_LIBRETRO_CORE);
  frontend.variables = {{"skyward_machine", "386sx"}, {"skyward_answers", "music, 5 kHz (1)"}};
  // Keys still in the keyboard buffer at the reset would answer the fresh start screen.
  frontend.keys = {{2499, {{'n', 'n'}, {'n', 'n'}, {'n', 'n'}, {'n', 'n'}, {'n', 'n'}}}};
  ASSERT_TRUE(frontend.Load());
  frontend.Run(2500);
  frontend.variables = {{"skyward_machine", "unlimited"}, {"skyward_answers", "ask"}};
  frontend.keys = KeysOf(keys);
  frontend.Reset();
  frontend.Forget();
  frontend.Run(kFrames);
  Seen reset = SeenOf(frontend);
  // The first frame after the reset tells the frontend the start screen's size and the silence's rate again:
  // the run before it had left both elsewhere.
  ASSERT_FALSE(fresh.changes.empty());
  ASSERT_NE(fresh.changes.front().first, 1u);
  std::vector<std::pair<uint64_t, double>> first;
  while (!reset.changes.empty() && reset.changes.front().first == 1) {
    first.push_back(reset.changes.front());
    reset.changes.erase(reset.changes.begin());
  }
  EXPECT_EQ(first, (std::vector<std::pair<uint64_t, double>>{{1, 16000.0}}));
  EXPECT_EQ(frontend.changes.front().width, 640u);
  EXPECT_TRUE(reset.pictures == fresh.pictures) << "the pictures after a reset differ from a fresh load's";
  EXPECT_TRUE(reset.audio == fresh.audio) << "the sound after a reset differs from a fresh load's";
  EXPECT_TRUE(reset.changes == fresh.changes);
}

TEST_F(Core, AGamepadAloneAnswersAndSkipsParts) {
  Frontend frontend(SKYWARD_LIBRETRO_CORE);
  frontend.variables = {{"skyward_machine", "486dx2"}, {"skyward_answers", "ask"}};
  // A (music yes), then Up (speed 6), then Start during the dot curve.
  frontend.pad = {{10, 1 << RETRO_DEVICE_ID_JOYPAD_A},  {14, 0},
                  {20, 1 << RETRO_DEVICE_ID_JOYPAD_UP}, {24, 0},
                  {1300, 1 << RETRO_DEVICE_ID_JOYPAD_START}, {1304, 0}};
  ASSERT_TRUE(frontend.Load());
  frontend.Run(1600);
  frontend.Unload();
  EXPECT_EQ(frontend.sample_rate, 16000.0);
  const std::vector<std::string> core = Lines(ReadTextFile(dir_ + "/core.log"));
  ASSERT_GT(core.size(), 1600u);
  EXPECT_NE(core[1250].find("DotCurve"), std::string::npos) << core[1250];
  EXPECT_EQ(core[1600].find("DotCurve"), std::string::npos) << "Start did not end the dot curve: " << core[1600];
}

TEST_F(Core, BadContentFailsTheLoadOrEndsWithTheShowsError) {
  // Missing: a failed load with a message.
  {
    Frontend frontend(SKYWARD_LIBRETRO_CORE);
    EXPECT_FALSE(frontend.Load(dir_ + "/nothing/skyward.001"));
    ASSERT_FALSE(frontend.log.empty());
    EXPECT_NE(frontend.log.back().find("no such file"), std::string::npos) << frontend.log.back();
  }
  // Folders of data files: every file cut short (the show goes on with what was read, to its end), and a FIFO in
  // place of skyward.002 (the show's run-time error at its open).
  struct Case {
    const char* name;
    const char* fifo;  // the file that is a FIFO, or nullptr
    const char* error;  // what the log must say, or nullptr: the show's end
  } cases[] = {{"truncated", nullptr, nullptr},
               {"fifo", "skyward.002", "exit code 29: Runtime error 29 at open of skyward.002."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = dir_ + "/" + c.name;
    std::filesystem::create_directory(data);
    for (const char* file : {"skyward.001", "skyward.002", "skyward.003", "skyward.004"}) {
      if (c.fifo && std::string(file) == c.fifo) {
        ASSERT_EQ(mkfifo((data + "/" + file).c_str(), 0600), 0);
        continue;
      }
      std::vector<uint8_t> bytes = ReadBytes(std::string(SKYWARD_DATA_DIR) + "/" + file);
      bytes.resize(bytes.size() / 3);
      WriteBytes(data + "/" + file, bytes);
    }
    Frontend frontend(SKYWARD_LIBRETRO_CORE);
    frontend.variables = {{"skyward_machine", "unlimited"}, {"skyward_answers", "music, 16 kHz (6)"}};
    frontend.keys = KeysOf("@900 space @1700 space @2600 space @5000 space @9000 space");
    ASSERT_TRUE(frontend.Load(data + "/skyward.001"));
    frontend.Run(22000);
    bool told = false;
    for (const std::string& line : frontend.log)
      told |= line.find(c.error ? c.error : "Our next Demo will be released s00n") != std::string::npos;
    EXPECT_TRUE(told) << (c.error ? "no run-time error in the log" : "no end screen");
    // The last screen stays: the same picture two cursor blinks (64 retraces) earlier.
    EXPECT_EQ(frontend.frames.back().crc, frontend.frames[frontend.frames.size() - 1 - 64].crc);
    frontend.Reset();
    frontend.Run(10);
    EXPECT_EQ(frontend.frames.back().width, 640u) << "a reset starts at the start screen";
  }
}

}  // namespace
