// The libretro core in the tests' own frontend against the native program: the same frame log, the same mix,
// every picture and its dupe frames, the geometry at the mode changes, input by keyboard and gamepad, reset and a
// second load, bad content; and what a frontend's process must survive: calls out of order, resets with files
// open, option values and content the core does not know, outputs that cannot be opened or written, and the
// notices that say how to answer.
#include <gtest/gtest.h>
#include <libretro.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "display/frame_record.h"
#include "libretro/frontend.h"
#include "picture/frame.h"
#include "sequencer/demo.h"
#include "support/test_support.h"

namespace {

constexpr const char* kTime = "20:15:07.42";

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

// The frame log, the geometry and every picture: each one the record of its retrace in a run of the show in this
// process converted afresh, so that a pixel the core's painting left stale (after a palette change, a fade of the
// text screen, a mode change) shows. A picture that the display found unchanged is a dupe frame where the
// frontend takes them.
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
  // A (music yes), then Up (speed 6), then Start during the dot curve, held for six seconds: a button is one key
  // press when it goes down, however long it is held, so the elastic curve after the dot curve runs on.
  frontend.pad = {{10, 1 << RETRO_DEVICE_ID_JOYPAD_A},  {14, 0},
                  {20, 1 << RETRO_DEVICE_ID_JOYPAD_UP}, {24, 0},
                  {1300, 1 << RETRO_DEVICE_ID_JOYPAD_START}, {1720, 0}};
  ASSERT_TRUE(frontend.Load());
  frontend.Run(1700);
  frontend.Unload();
  EXPECT_EQ(frontend.sample_rate, 16000.0);
  const std::vector<std::string> core = Lines(ReadTextFile(dir_ + "/core.log"));
  ASSERT_GT(core.size(), 1700u);
  EXPECT_NE(core[1250].find("DotCurve"), std::string::npos) << core[1250];
  EXPECT_EQ(core[1600].find("DotCurve"), std::string::npos) << "Start did not end the dot curve: " << core[1600];
  EXPECT_NE(core[1700].find("ElasticCurve"), std::string::npos) << "the held button pressed again: " << core[1700];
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

// What the core wrote to standard output while fn ran.
template <typename Fn>
std::string StandardOutputOf(const std::string& dir, Fn fn) {
  const std::string path = dir + "/stdout.txt";
  std::fflush(stdout);
  const int saved = dup(1);
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(file, 1);
  close(file);
  fn();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  return ReadTextFile(path);
}

// SKYWARD_LIBRETRO_OPTIONS: quoted words carry a key script of two keys and a file name with a blank; each
// option that the core cannot use, and each bad one, is named in the frontend's log and left out, the rest is
// used; nothing reaches the frontend's standard output.
TEST_F(Core, TheEnvironmentVariableTakesQuotedWordsAndLeavesOutWhatTheCoreCannotUse) {
  const std::string log_file = dir_ + "/core log.txt";
  setenv("SKYWARD_LIBRETRO_OPTIONS",
         ("--help --version --keys 'y 5' --record x.mp4 --record-size 1440x1080 --record-preset upload "
          "--record-rate 60 --record-from 10 --record-to 20 --headless --window 800x600 --fullscreen "
          "--integer-scale --stats --data /tmp --start-at DotCurve --bogus --memory lots --keys 'y zz' "
          "--frame-log=\"" + log_file + "\" --time '" + kTime + "'")
             .c_str(),
         1);
  Frontend frontend(SKYWARD_LIBRETRO_CORE);
  frontend.variables = {{"skyward_machine", "unlimited"}, {"skyward_answers", "ask"}};
  const std::string out = StandardOutputOf(dir_, [&] {
    ASSERT_TRUE(frontend.Load());
    frontend.Run(1000);
    frontend.Unload();
  });
  EXPECT_EQ(out, "") << "the frontend's standard output";
  // Each line: the variable, the option and why, "(left out)".
  const char* left_out[] = {
      "--help is an option of the window, the headless run and the recorder, not of the libretro core",
      "--version is an option of", "--record is an option of the recorder, not of",
      "--record-size is an option of the recorder", "--record-preset is an option of the recorder",
      "--record-rate is an option of the recorder", "--record-from is an option of the recorder",
      "--record-to is an option of the recorder", "--headless is an option of the headless run, the recorder and the page, not",
      "--window is an option of the window, not", "--fullscreen is an option of the window",
      "--integer-scale is an option of the window", "--stats is an option of", "--data is an option of",
      "--start-at is an option of the window, the headless run and the page, not", "unknown option --bogus",
      "--memory takes a number of KB", "unknown key in --keys: zz",
  };
  for (const char* gist : left_out) {
    const std::string start = std::string("[Skyward] SKYWARD_LIBRETRO_OPTIONS: ") + gist;
    bool told = false;
    for (const std::string& line : frontend.log)
      told |= line.rfind(start, 0) == 0 && line.find(" (left out)\n") != std::string::npos;
    EXPECT_TRUE(told) << gist << ": not in the log " << ::testing::PrintToString(frontend.log);
  }
  // The rest is used: the answers y and 5 (music at 12 kHz; the bad script after them leaves nothing of itself)
  // and the frame log under its name with a blank, whose fixed time of day gives the native run's lines.
  EXPECT_EQ(frontend.sample_rate, 12000.0);
  const std::vector<std::string> core = Lines(ReadTextFile(log_file));
  ASSERT_GT(core.size(), 1000u);
  const std::vector<std::string> native = NativeFrameLog("unlimited", "y 5", dir_);
  ASSERT_GE(native.size(), core.size());
  EXPECT_TRUE(std::equal(core.begin(), core.end(), native.begin())) << "the frame logs differ";
}

// A quote that is not closed leaves the whole variable out, with a line in the log: the show runs as without it.
TEST_F(Core, AnUnclosedQuoteLeavesTheWholeVariableOut) {
  setenv("SKYWARD_LIBRETRO_OPTIONS", ("--frame-log " + dir_ + "/core.log --keys 'y 6").c_str(), 1);
  Frontend frontend(SKYWARD_LIBRETRO_CORE);
  frontend.variables = {{"skyward_machine", "unlimited"}, {"skyward_answers", "ask"}};
  ASSERT_TRUE(frontend.Load());
  frontend.Run(500);
  frontend.Unload();
  bool told = false;
  for (const std::string& line : frontend.log) told |= line.find("quote that is not closed") != std::string::npos;
  EXPECT_TRUE(told) << ::testing::PrintToString(frontend.log);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/core.log")) << "the frame log of a variable left out";
  EXPECT_EQ(frontend.frames.back().width, 640u) << "the start screen waits for its answers";
}

// How a child process that ran body ended: empty when body returned true and the child exited, else what
// happened. The child stands for the frontend's process, which a fault of the core or a signal would end.
std::string InChild(const std::function<bool()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const bool ok = body();
    std::fflush(nullptr);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return "no child";
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) return "the calls gave another result than expected";
  return "";
}

// A folder of the build's data files, one of them replaced by a FIFO or a folder (or none).
std::string DataFolder(const std::string& path, const char* replaced = nullptr, bool fifo = true) {
  std::filesystem::create_directories(path);
  for (const char* name : {"skyward.001", "skyward.002", "skyward.003", "skyward.004"}) {
    const std::string file = path + "/" + name;
    if (replaced && std::string(name) == replaced) {
      if (fifo)
        mkfifo(file.c_str(), 0600);
      else
        std::filesystem::create_directory(file);
    } else {
      std::filesystem::copy_file(std::string(SKYWARD_DATA_DIR) + "/" + name, file);
    }
  }
  return path;
}

bool Logged(const Frontend& frontend, const std::string& text) {
  return std::any_of(frontend.log.begin(), frontend.log.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// A frontend may call the API in an order that it does not promise; the core neither crashes nor runs a show that
// nobody asked for.
TEST_F(Core, CallsInAnOrderTheApiDoesNotPromiseDoNotCrash) {
  const std::string core = SKYWARD_LIBRETRO_CORE;
  struct Case {
    const char* name;
    std::function<bool()> calls;
  } cases[] = {
      {"a load before retro_set_environment",
       [&] {
         Frontend frontend(core, false);
         frontend.api().init();
         const bool loaded = frontend.api().load_game(nullptr);
         frontend.api().run();
         frontend.api().reset();
         frontend.api().unload_game();
         return !loaded;
       }},
      {"retro_run without the video, audio and input callbacks, and without retro_init",
       [&] {
         Frontend frontend(core, false);
         frontend.api().set_environment(Frontend::Environment);
         if (!frontend.api().load_game(nullptr)) return false;
         for (int i = 0; i < 300; ++i) frontend.api().run();
         frontend.api().reset();
         frontend.api().run();
         return true;
       }},
      {"a reset and retro_run after retro_deinit, and a second retro_deinit",
       [&] {
         Frontend frontend(core);
         frontend.variables = {{"skyward_answers", "no music"}};
         if (!frontend.Load()) return false;
         frontend.Run(200);
         const size_t frames = frontend.frames.size();
         frontend.api().deinit();
         frontend.Reset();
         frontend.Run(20);
         frontend.api().deinit();
         return frontend.frames.size() == frames;  // the destructor's retro_deinit is the third
       }},
      {"retro_unload_game twice, then retro_run and a load again",
       [&] {
         Frontend frontend(core);
         if (!frontend.Load()) return false;
         frontend.Run(20);
         frontend.Unload();
         frontend.Unload();
         frontend.Run(5);
         const size_t frames = frontend.frames.size();
         if (!frontend.Load()) return false;
         frontend.Run(5);
         return frames == 20 && frontend.frames.size() == 25;
       }},
      {"retro_run and a reset before any load, a load over a load",
       [&] {
         Frontend frontend(core);
         frontend.Run(3);
         frontend.Reset();
         if (!frontend.Load() || !frontend.Load()) return false;
         frontend.Run(10);
         return frontend.frames.size() == 10;
       }},
  };
  for (const Case& c : cases) EXPECT_EQ(InChild(c.calls), "") << c.name;
}

// A show stopped by a reset (or the unload) while a data file is open, or after a data file failed, leaves no
// file open in the frontend's process: twenty resets there would be twenty descriptors more.
TEST_F(Core, ResetsWithADataFileOpenLeaveNoFileOpen) {
  struct Case {
    const char* name;
    const char* replaced;  // the data file that is a folder, or nullptr: each reset comes while a file is open
  } cases[] = {{"stopped during the intro picture's load", nullptr}, {"skyward.002 a folder", "skyward.002"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = DataFolder(dir_ + "/" + std::to_string(&c - cases), c.replaced, false);
    Frontend frontend(SKYWARD_LIBRETRO_CORE);
    frontend.variables = {{"skyward_machine", "486dx2"}, {"skyward_answers", "no music"}};
    const size_t unloaded = OpenDescriptors();
    ASSERT_TRUE(frontend.Load(data + "/skyward.001"));
    frontend.Run(1);
    const size_t before = OpenDescriptors();  // the frame log is open, no data file yet
    for (int reset = 0; reset < 20; ++reset) {
      if (c.replaced) {
        frontend.Run(300);  // past the run-time error at the read of the folder
      } else {
        const size_t now = OpenDescriptors();
        uint64_t frames = 0;
        while (OpenDescriptors() == now && frames++ < 1000) frontend.Run(1);
        ASSERT_GT(OpenDescriptors(), now) << "no retrace with a data file open";
      }
      frontend.Reset();
      frontend.Run(1);
    }
    if (c.replaced) {
      EXPECT_TRUE(Logged(frontend, "Runtime error 21 at read of skyward.002"));
    }
    EXPECT_EQ(OpenDescriptors(), before);
    frontend.Unload();
    EXPECT_EQ(OpenDescriptors(), unloaded) << "the unload closes the frame log and nothing is left";
  }
}

// A value of a core option that the core does not know (a frontend's file of another version, a hand-edited
// one) is the option's default, and the log says so.
TEST_F(Core, AnUnknownOptionValueIsTheDefault) {
  struct Case {
    const char* key;
    const char* value;
    const char* default_value;
  } cases[] = {{"skyward_machine", "pentium", "486dx2"},
               {"skyward_machine", "", "486dx2"},
               {"skyward_answers", "loud", "ask"},
               {"skyward_answers", "", "ask"}};
  const std::map<std::string, std::string> defaults = {{"skyward_machine", "486dx2"}, {"skyward_answers", "ask"}};
  auto run = [](const std::map<std::string, std::string>& variables, bool* told) {
    Frontend frontend(SKYWARD_LIBRETRO_CORE);
    frontend.variables = variables;
    frontend.keys = KeysOf("@10 y @20 6");
    EXPECT_TRUE(frontend.Load());
    frontend.Run(1300);  // into the dot curve, whose speed shows the machine
    frontend.Reset();    // the option is read again
    frontend.Run(10);
    if (told) *told = Logged(frontend, "no value");
    return SeenOf(frontend).pictures;
  };
  const auto reference = run(defaults, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = \"" + c.value + "\"");
    std::map<std::string, std::string> variables = defaults;
    variables[c.key] = c.value;
    bool told = false;
    EXPECT_TRUE(run(variables, &told) == reference) << "not the show of " << c.default_value;
    EXPECT_TRUE(told) << "the log does not name the unknown value";
  }
}

// A folder as content is that folder (with or without its slash); a content file is a skyward.001, whose folder
// holds the others: any other file is refused, not taken for the data files of its folder.
TEST_F(Core, ContentIsAFolderOrItsSkyward001) {
  // The folder meant has a FIFO as skyward.002 (error 29 at its open); the folder above it has no data files.
  const std::string data = DataFolder(dir_ + "/d1", "skyward.002");
  WriteBytes(data + "/x.001", {});
  struct Case {
    std::string content;
    const char* told;  // what the log says: the run-time error of the folder meant, or the refusal
    bool loads;
  } cases[] = {{data, "Runtime error 29 at open of skyward.002.", true},
               {data + "/", "Runtime error 29 at open of skyward.002.", true},
               {data + "/x.001", "reads skyward.001", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Frontend frontend(SKYWARD_LIBRETRO_CORE);
    frontend.variables = {{"skyward_machine", "unlimited"}, {"skyward_answers", "no music"}};
    EXPECT_EQ(frontend.Load(c.content), c.loads);
    if (c.loads) frontend.Run(400);
    EXPECT_TRUE(Logged(frontend, c.told)) << (frontend.log.empty() ? "" : frontend.log.back());
  }
}

// A reset whose outputs cannot be opened shows why on the text screen, and the frontend gets its frames and
// silence as before; the next reset that can open them starts the show as a fresh load does.
TEST_F(Core, AResetWhoseOutputsFailShowsWhyAndTheNextResetTriesAgain) {
  const std::string out = dir_ + "/out";
  std::filesystem::create_directory(out);
  setenv("SKYWARD_LIBRETRO_OPTIONS", ("--time " + std::string(kTime) + " --frame-log " + out + "/core.log").c_str(), 1);
  Frontend frontend(SKYWARD_LIBRETRO_CORE);
  frontend.variables = {{"skyward_machine", "unlimited"}, {"skyward_answers", "ask"}};
  ASSERT_TRUE(frontend.Load());
  frontend.Run(300);
  const Seen fresh = SeenOf(frontend);
  std::filesystem::remove_all(out);
  frontend.Forget();
  frontend.Reset();
  frontend.Run(100);
  EXPECT_TRUE(Logged(frontend, "cannot write the frame log " + out + "/core.log")) << "the log does not say why";
  ASSERT_EQ(frontend.frames.size(), 100u) << "no picture after the failed reset";
  EXPECT_EQ(frontend.frames.back().width, 640u);
  EXPECT_NE(frontend.frames.back().crc, fresh.pictures.back().second) << "the start screen, not the message";
  // The text screen's cursor blinks every 16 retraces.
  EXPECT_NE(frontend.frames[20].crc, frontend.frames[40].crc);
  EXPECT_EQ(frontend.frames[20].crc, frontend.frames[84].crc);
  EXPECT_EQ(frontend.audio.size(), 2 * AudioFrames(16000, 99));
  std::filesystem::create_directory(out);
  frontend.Reset();
  frontend.Forget();
  frontend.Run(300);
  EXPECT_TRUE(SeenOf(frontend).pictures == fresh.pictures) << "the reset after it is not a fresh start";
  frontend.Unload();
  EXPECT_EQ(Lines(ReadTextFile(out + "/core.log")).size(), 301u);
}

// A frame log whose writes fail (a pipe whose reader has gone, the file size limit) raises no signal in the
// frontend's process, whose dispositions are its own (here the default, which ends the process): the core logs
// the failure, the show goes on, and the end says that the log is not complete (and leaves no part file).
TEST_F(Core, AFrameLogThatFailsRaisesNoSignalInTheFrontend) {
  struct Case {
    const char* name;
    const char* reason;  // strerror of the failed write
  } cases[] = {{"a pipe without reader", "Broken pipe"}, {"the file size limit", "File too large"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log_file = dir_ + "/frontend.log", frames = dir_ + "/frames";
    std::filesystem::create_directory(frames);
    const std::string ended = InChild([&] {
      std::signal(SIGPIPE, SIG_DFL);
      std::signal(SIGXFSZ, SIG_DFL);
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      const rlimit unlimited = limit;
      std::string target = frames + "/core.log";
      if (c.reason == std::string("Broken pipe")) {
        int ends[2];
        if (pipe(ends) != 0) return false;
        close(ends[0]);
        target = "/dev/fd/" + std::to_string(ends[1]);
      } else {
        limit.rlim_cur = 20000;
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      setenv("SKYWARD_LIBRETRO_OPTIONS", ("--frame-log " + target).c_str(), 1);
      Frontend frontend(SKYWARD_LIBRETRO_CORE);
      frontend.variables = {{"skyward_machine", "unlimited"}, {"skyward_answers", "no music"}};
      if (!frontend.Load()) return false;
      frontend.Run(2000);
      const size_t frames_seen = frontend.frames.size();
      frontend.log.push_back("-- unload");
      frontend.Unload();
      setrlimit(RLIMIT_FSIZE, &unlimited);
      std::ofstream out(log_file);
      for (const std::string& line : frontend.log) out << line;
      return frames_seen == 2000;
    });
    EXPECT_EQ(ended, "");
    const std::string log = ReadTextFile(log_file);
    const size_t unload = log.find("-- unload");
    const size_t failed = log.find(std::string("cannot be written: ") + c.reason + " (the show goes on)");
    EXPECT_LT(failed, unload) << "no failure while the show went on:\n" << log;
    EXPECT_NE(log.find(std::string("could not be written completely: ") + c.reason, unload), std::string::npos)
        << "the end does not say it:\n" << log;
    EXPECT_TRUE(std::filesystem::is_empty(frames)) << "a part file or an incomplete log is left";
    std::filesystem::remove_all(frames);
  }
}

// While the start screen asks, the frontend's screen says how to answer: the keyboard reaches the core only in
// the frontend's Game Focus, and the gamepad's buttons. Repeated while the question waits, never a notice a
// frame, none once answered or when the answers are a core option; SET_MESSAGE_EXT where the frontend has it,
// also after a retro_set_environment whose environment answered nothing.
TEST_F(Core, TheStartScreensQuestionsTellHowToAnswer) {
  struct Case {
    unsigned message_version;
    const char* answers;
  } cases[] = {{1, "ask"}, {0, "ask"}, {1, "music, 16 kHz (6)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.answers) + ", message interface " + std::to_string(c.message_version));
    Frontend frontend(SKYWARD_LIBRETRO_CORE);
    frontend.message_version = c.message_version;
    frontend.variables = {{"skyward_machine", "486dx2"}, {"skyward_answers", c.answers}};
    frontend.keys = KeysOf("@800 y @1600 6");
    ASSERT_TRUE(frontend.Load());
    // As RetroArch does after the load: retro_set_environment again while its environment answers nothing.
    frontend.ignoring = true;
    frontend.api().set_environment(Frontend::Environment);
    frontend.ignoring = false;
    frontend.Run(2400);
    EXPECT_TRUE(Logged(frontend, "Do u wanna hear")) << "the log interface was lost";
    if (std::string(c.answers) != "ask") {
      EXPECT_TRUE(frontend.notices.empty()) << frontend.notices.front().text;
      continue;
    }
    // The music question (frames 1 to 800), then the speed question (to 1600).
    const std::vector<std::vector<std::string>> words = {{"Game Focus", "Scroll Lock", "A yes", "B no"},
                                                          {"Game Focus", "Scroll Lock", "Up 6", "L 2", "R 1"}};
    std::vector<uint64_t> at[2];
    for (const Notice& notice : frontend.notices) {
      ASSERT_LE(notice.frame, 1601u) << "a notice after the answers: " << notice.text;
      const int question = notice.frame <= 800 ? 0 : 1;
      at[question].push_back(notice.frame);
      for (const std::string& word : words[question])
        EXPECT_NE(notice.text.find(word), std::string::npos) << notice.text;
      EXPECT_EQ(notice.ext, c.message_version >= 1);
      // Shown until the next one comes, 350 frames (5 s) later.
      EXPECT_GE(notice.ext ? notice.duration * 70 / 1000 : notice.duration, 350u);
    }
    for (const std::vector<uint64_t>& frames : at) {
      ASSERT_EQ(frames.size(), 3u) << "one at the question, then every 5 s";
      EXPECT_LE(frames[0] % 800, 5u) << "not when the question starts";
      EXPECT_EQ(frames[1] - frames[0], 350u);
      EXPECT_EQ(frames[2] - frames[1], 350u);
    }
  }
}

}  // namespace

// ---- Savestates ----------------------------------------------------------------------------------------------

// The frames and the sound of a run, frame by frame from frame `from` (counted from 1) on.
struct Stretch {
  std::vector<SeenFrame> frames;
  std::vector<std::vector<int16_t>> sound;
};
Stretch StretchOf(const Frontend& frontend, size_t from) {
  Stretch stretch;
  size_t sample = 0;
  for (size_t f = 1; f <= frontend.frames.size(); ++f) {
    const size_t count = 2 * frontend.audio_per_frame[f - 1];
    if (f >= from) {
      stretch.frames.push_back(frontend.frames[f - 1]);
      stretch.sound.emplace_back(frontend.audio.begin() + static_cast<long>(sample),
                                 frontend.audio.begin() + static_cast<long>(sample + count));
    }
    sample += count;
  }
  return stretch;
}

// Where two stretches first differ, or "".
std::string Difference(const Stretch& want, const Stretch& got) {
  for (size_t i = 0; i < want.frames.size(); ++i) {
    if (i >= got.frames.size()) return "frame " + std::to_string(i) + " is missing";
    if (want.frames[i].crc != got.frames[i].crc || want.frames[i].width != got.frames[i].width)
      return "the picture of frame " + std::to_string(i) + " after the state differs";
    if (want.sound[i] != got.sound[i]) return "the sound of frame " + std::to_string(i) + " after the state differs";
  }
  return "";
}

// A state saved at a frame and restored in a new process gives the next frames' pictures and samples of the
// whole run, and the frame log from that retrace on: before the music, with a module playing, after a key that
// ended a part, and on another machine; the keys after the state go on as in the run.
TEST_F(Core, ARestoreInANewProcessGoesOnAsTheWholeRun) {
  struct Case {
    const char* machine;
    const char* keys;
    std::vector<uint64_t> saves;  // the frames after which a state is saved
    const char* later_keys;       // more keys of the whole run, after the saves
  } cases[] = {
      {"unlimited", "y 5 @900 space @1700 space", {300, 1250, 2400}, "@2500 space"},
      {"486dx2", "y 6 @2000 space", {1000, 3500}, "@3600 space"},
      // Into the plasma, whose seed is the time of day of the run.
      {"unlimited", "y 5 @900 space @1100 space @1300 space @1500 space @1700 space @1900 space @2100 space",
       {2500}, "@2300 space @2500 space @2800 space"},
  };
  constexpr uint64_t kAfter = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine + std::string(": ") + c.keys);
    const uint64_t last = c.saves.back() + kAfter;
    std::map<uint64_t, std::vector<uint8_t>> states;
    std::vector<std::string> whole_log;
    Stretch whole;
    {
      Frontend frontend(SKYWARD_LIBRETRO_CORE);
      frontend.variables = {{"skyward_machine", c.machine}, {"skyward_answers", "ask"}};
      frontend.keys = KeysOf(std::string(c.keys) + " " + c.later_keys);
      ASSERT_TRUE(frontend.Load());
      for (const uint64_t save : c.saves) {
        frontend.Run(save - frontend.frame);
        states[save] = frontend.Save();
        ASSERT_FALSE(states[save].empty()) << "no state at frame " << save;
      }
      frontend.Run(last - frontend.frame);
      frontend.Unload();
      whole = StretchOf(frontend, 1);
      whole_log = Lines(ReadTextFile(dir_ + "/core.log"));
    }
    for (const uint64_t save : c.saves) {
      SCOPED_TRACE("restored at frame " + std::to_string(save));
      const std::string log = dir_ + "/restored.log";
      const std::string problem = InChild([&] {
        setenv("SKYWARD_LIBRETRO_OPTIONS", ("--frame-log " + log).c_str(), 1);
        Frontend frontend(SKYWARD_LIBRETRO_CORE);
        frontend.variables = {{"skyward_machine", "386sx"}, {"skyward_answers", "no music"}};  // the state's count
        // The keys of the whole run after the state, at the same frames; those before it are in the state.
        for (const auto& [at, presses] : KeysOf(std::string(c.keys) + " " + c.later_keys))
          if (at >= save) frontend.keys[at] = presses;
        if (!frontend.Load() || !frontend.Restore(states[save])) return false;
        frontend.Forget();
        frontend.frame = save;
        frontend.Run(last - save);
        frontend.Unload();
        Stretch want;
        want.frames.assign(whole.frames.begin() + static_cast<long>(save), whole.frames.end());
        want.sound.assign(whole.sound.begin() + static_cast<long>(save), whole.sound.end());
        const std::string difference = Difference(want, StretchOf(frontend, 1));
        if (!difference.empty()) std::fprintf(stderr, "%s\n", difference.c_str());
        // The restored core's frame log: the state's retrace, then the whole run's lines on.
        const std::vector<std::string> lines = Lines(ReadTextFile(log));
        const bool same_log = lines.size() == last - save + 2 &&
                              std::equal(lines.begin() + 1, lines.end(), whole_log.begin() + static_cast<long>(save));
        if (!same_log) std::fprintf(stderr, "the frame log after the restore differs\n");
        return difference.empty() && same_log;
      });
      EXPECT_EQ(problem, "");
    }
  }
}

// A state that is not this core's, of another version, damaged, or with values the core does not know is refused
// with a line in the log, and the show that runs goes on as if nothing had been asked.
TEST_F(Core, AForeignOrDamagedSavestateIsRefusedAndTheShowGoesOn) {
  Frontend reference(SKYWARD_LIBRETRO_CORE);
  reference.variables = {{"skyward_machine", "unlimited"}, {"skyward_answers", "music, 16 kHz (6)"}};
  ASSERT_TRUE(reference.Load());
  reference.Run(1400);
  const std::vector<uint8_t> good = reference.Save();
  ASSERT_EQ(good.size(), 65536u);
  reference.Unload();
  const Stretch want = StretchOf(reference, 1201);
  // The CRC-32 over the state without its own four bytes at 68, for states made wrong on purpose.
  auto sealed = [](std::vector<uint8_t> state) {
    uLong crc = crc32(0, state.data(), 68);
    crc = crc32(crc, state.data() + 72, static_cast<uInt>(state.size() - 72));
    for (int i = 0; i < 4; ++i) state[68 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    return state;
  };
  auto with = [&](size_t at, std::string bytes, bool seal) {
    std::vector<uint8_t> state = good;
    std::copy(bytes.begin(), bytes.end(), state.begin() + static_cast<long>(at));
    return seal ? sealed(state) : state;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> state;
    const char* told;
  } cases[] = {
      {"empty", {}, "no state of this core"},
      {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), "no state of this core"},
      {"zeros", std::vector<uint8_t>(good.size(), 0), "no state of this core"},
      {"another program's", with(0, "SOMEONE!", true), "no state of this core"},
      {"another format", with(8, std::string("\x02", 1), true), "not of this version"},
      {"another version", with(12, std::string("0.9.0\0", 6), true), "not of this version"},
      {"a key changed", with(72 + 4, "Q", false), "damaged"},
      {"the retrace changed", with(56, "\x01", false), "damaged"},
      {"an unknown machine", with(28, std::string("pentium\0", 8), true), "does not know"},
      {"a time of 25 o'clock", with(48, std::string("\x19", 1), true), "does not know"},
      {"more keys than it holds", with(64, std::string("\xff\xff\x00\x00", 4), true), "does not know"},
      {"a key after the retrace reached", with(72, std::string("\xff\xff\x00\x00", 4), true), "out of order"},
      {"keys out of order", with(72, std::string("\x05", 1), true), "out of order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frontend frontend(SKYWARD_LIBRETRO_CORE);
    frontend.variables = reference.variables;
    ASSERT_TRUE(frontend.Load());
    frontend.Run(1200);
    EXPECT_FALSE(frontend.Restore(c.state));
    EXPECT_TRUE(Logged(frontend, "the savestate is refused")) << ::testing::PrintToString(frontend.log);
    EXPECT_TRUE(Logged(frontend, c.told)) << ::testing::PrintToString(frontend.log);
    frontend.Run(200);
    frontend.Unload();
    EXPECT_EQ(Difference(want, StretchOf(frontend, 1201)), "") << "the show after the refusal";
  }
}

// The state has one size: a run with more key presses than it holds is not saved, with a line in the log.
TEST_F(Core, ARunWithMoreKeysThanAStateHoldsIsNotSaved) {
  Frontend frontend(SKYWARD_LIBRETRO_CORE);
  frontend.variables = {{"skyward_machine", "unlimited"}, {"skyward_answers", "ask"}};
  // The start screen takes a key each retrace and waits for a y or an n.
  for (uint64_t at = 0; at < 8300; ++at) frontend.keys[at] = {{'x', 'x'}};
  ASSERT_TRUE(frontend.Load());
  frontend.Run(8000);
  EXPECT_FALSE(frontend.Save().empty()) << "8,000 keys fit";
  frontend.Run(300);
  EXPECT_TRUE(frontend.Save().empty());
  EXPECT_TRUE(Logged(frontend, "holds at most 8183 key presses")) << ::testing::PrintToString(frontend.log);
}
