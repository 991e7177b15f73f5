// Faults a user can meet: a dump folder that cannot take the dumps (the other bad options: options_test), data
// files that are missing, empty, short, a folder or unreadable at each effect that reads them, modules that are
// not what the player expects, a flood of key presses in every part, and a stop signal in every step of the show.
// In-process on the headless host where that is possible.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <set>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "data/records.h"
#include "display/vga.h"
#include "effects/effects.h"
#include "host/headless_host.h"
#include "host/options.h"
#include "music/music.h"
#include "os/os.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/show_step.h"
#include "platform/time_of_day.h"
#include "sequencer/demo.h"
#include "sequencer/machine_reset.h"
#include "support/test_support.h"

namespace {

// A dump folder is judged when the outputs open, before the show starts, like the frame log: one line, exit
// code 64, nothing of the show. (As root every folder is writable, so the read-only case needs a user.)
TEST(BadOptions, ADumpFolderThatCannotTakeTheDumpsStopsTheProgramBeforeTheShow) {
  const std::string dir = MakeTempDir();
  std::ofstream(dir + "/file") << "not a folder";
  std::filesystem::create_directory(dir + "/read-only");
  ::chmod((dir + "/read-only").c_str(), 0555);
  struct Case {
    std::string folder;
    const char* reason;
  };
  std::vector<Case> cases = {{dir + "/missing", std::strerror(ENOENT)}, {dir + "/file", std::strerror(ENOTDIR)}};
  if (::geteuid() != 0) cases.push_back({dir + "/read-only", std::strerror(EACCES)});
  for (const Case& c : cases) {
    const ProcessResult result = RunSkyward(
        {"--headless", "--keys", "n", "--machine", "unlimited", "--dump-frames", "5", "--dump-dir", c.folder});
    EXPECT_EQ(result.exit_code, 64) << c.folder;
    EXPECT_EQ(result.err, "skyward: --dump-dir " + c.folder + ": " + c.reason + "\n");
    EXPECT_TRUE(result.out.empty()) << "nothing of the show runs";
  }
  std::filesystem::remove_all(dir);
}

// A data folder of one test, with copies of the build's four files that the test breaks one by one.
struct DataFolder {
  std::string path = MakeTempDir();
  DataFolder() {
    for (const char* name : {"skyward.001", "skyward.002", "skyward.003", "skyward.004"})
      std::filesystem::copy_file(std::string(SKYWARD_DATA_DIR) + "/" + name, File(name));
  }
  ~DataFolder() { std::filesystem::remove_all(path); }
  std::string File(const std::string& name) const { return path + "/" + name; }
  void Replace(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::filesystem::remove_all(File(name));
    WriteBytes(File(name), bytes);
  }
};

// The effects that read the data files, each as the show runs it; a key waits at the start of each part, so a
// part that loads its files ends at its first key test.
struct Reader {
  const char* name;
  std::function<void()> run;
  uint16_t first_record;  // the first record it reads of skyward.002
};
const std::vector<Reader>& Readers() {
  static const std::vector<Reader> readers = {
      {"ShowIntroPicture", ShowIntroPicture, 1264},
      {"FontScroller", [] { ScrollText = kScrollText1; FontScroller(); }, 0},
      {"ShadeBobs", [] { for (int variant = 1; variant <= 5; ++variant) ShadeBobs(variant); }, 1521},
      {"SineWobble", SineWobble, 4056},
      {"EndAnimation", EndAnimation, 4563},
  };
  return readers;
}

struct FileFault {
  const char* what;
  std::function<void(const DataFolder&, const std::string& name)> make;
  int error_number;
  const char* request;  // "open" or "read"
};

void CheckFileFaults(const std::vector<FileFault>& faults) {
  for (const Reader& reader : Readers())
    for (const char* file : {"skyward.002", "skyward.001"}) {
      const bool paths = std::string(file) == "skyward.001";
      if (paths && std::string(reader.name) != "ShadeBobs") continue;  // only the shade bobs read the paths
      for (const FileFault& fault : faults) {
        SCOPED_TRACE(std::string(reader.name) + ", " + file + " " + fault.what);
        const size_t descriptors = OpenDescriptors();
        {
          DataFolder data;
          fault.make(data, file);
          TestRun run;
          SetDataFolder(data.path);
          PushKey('x', 0x2D);
          EXPECT_EQ(run.Run(reader.run), fault.error_number);
          std::string location = std::string(fault.request) + " of " + file;
          if (std::string(fault.request) == "read")
            location += " record " + std::to_string(paths ? 522 : reader.first_record);
          // Written at the top left of the text screen while the graphics mode that the effect had set stays on.
          EXPECT_EQ(TextRow(0), "Runtime error " + std::to_string(fault.error_number) + " at " + location + ".");
          EXPECT_NE(ShownView(), DisplayView::Text);
        }
        // The file whose request failed is closed by the machine's reset at the next start, as DOS closed it.
        ResetMachine(MachineSetup{});
        EXPECT_EQ(OpenDescriptors(), descriptors) << "a data file stays open";
      }
    }
}

// Where the open or the read of a data file fails, the effect ends the program at once with the run-time error:
// a missing file (error 2 at the open) and a folder in its place (the open succeeds, the read fails with 21).
TEST(DataFileFaults, MissingOrAFolderEndsWithTheRuntimeErrorWhereTheRequestFails) {
  CheckFileFaults({
      {"missing", [](const DataFolder& data, const std::string& name) { std::filesystem::remove(data.File(name)); },
       ENOENT, "open"},
      {"a folder",
       [](const DataFolder& data, const std::string& name) {
         std::filesystem::remove(data.File(name));
         std::filesystem::create_directory(data.File(name));
       },
       EISDIR, "read"},
  });
}

// A file without read permission fails at the open with error 13. Root reads it all the same, so as root (CI)
// the program itself runs as the user nobody (setpriv) on a folder that nobody may read but for that file.
TEST(DataFileFaults, AnUnreadableFileEndsWithRuntimeError13AtTheOpen) {
  if (::geteuid() != 0) {
    CheckFileFaults({{"unreadable",
                      [](const DataFolder& data, const std::string& name) { ::chmod(data.File(name).c_str(), 0); },
                      EACCES, "open"}});
    return;
  }
  if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "root without setpriv (util-linux)";
  const DataFolder data;
  ::chmod(data.path.c_str(), 0755);
  ::chmod(data.File("skyward.002").c_str(), 0);
  const std::string out = data.path + "/out";
  const std::string command = "setpriv --reuid=nobody --regid=nogroup --clear-groups '" SKYWARD_BINARY
                              "' --headless --keys 'y 5' --machine unlimited --data '" + data.path + "' >'" + out +
                              "' 2>/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 13);
  std::string text = ReadTextFile(out);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  EXPECT_EQ(text.substr(text.rfind('\n') + 1), "Runtime error 13 at open of skyward.002.");
}

// A file that ends early is no error: every byte a read did not reach keeps what its buffer held. With the load
// buffer cleared first (the reserved blocks start cleared), each effect shows exactly what it shows with the
// full file whose bytes from the cut on are zero, and gives back all the memory it took.
TEST(DataFileFaults, AShortFileShowsWhatTheBuffersHeldFromTheCutOn) {
  struct Cut {
    const char* effect;
    uint32_t bytes;  // the length of the cut skyward.002
  };
  const std::vector<Cut> cuts = {
      {"ShowIntroPicture", 0},          {"ShowIntroPicture", 1},
      {"ShowIntroPicture", 1100 * 128 + 77},  // inside the top half, before the bottom half
      {"ShowIntroPicture", 1264 * 128 + 5000},  // inside the bottom half
      {"FontScroller", 0},              {"FontScroller", 100 * 128},  // inside the font, before the band
      {"FontScroller", 600 * 128 + 1},  // inside the band
      {"SineWobble", 0},                {"SineWobble", 4056 * 128 + 20000},
      {"EndAnimation", 4563 * 128 + 30000},  // inside the first picture, without the other two
      {"EndAnimation", 5577 * 128 + 1},
  };
  const std::vector<uint8_t> pictures = ReadBytes(std::string(SKYWARD_DATA_DIR) + "/skyward.002");
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(std::string(cut.effect) + " on " + std::to_string(cut.bytes) + " bytes");
    const Reader& reader = *std::find_if(Readers().begin(), Readers().end(),
                                         [&cut](const Reader& r) { return std::string(r.name) == cut.effect; });
    std::vector<uint8_t> short_file(pictures.begin(), pictures.begin() + cut.bytes);
    std::vector<uint8_t> zero_filled = short_file;
    zero_filled.resize(pictures.size(), 0);
    std::vector<std::vector<RecordedFrame>> shown;
    for (const std::vector<uint8_t>* file : {&short_file, &zero_filled}) {
      DataFolder data;
      data.Replace("skyward.002", *file);
      TestRun run("486dx2");
      SetDataFolder(data.path);
      std::fill(std::begin(LoadBuffer), std::end(LoadBuffer), 0);
      const uint32_t free_paragraphs = FreeParagraphs();
      EXPECT_EQ(run.Run(reader.run), -1);
      EXPECT_EQ(FreeParagraphs(), free_paragraphs);
      ASSERT_FALSE(run.frames.empty());
      shown.push_back(run.frames);
    }
    ASSERT_EQ(shown[0].size(), shown[1].size());
    for (size_t i = 0; i < shown[0].size(); ++i) {
      ASSERT_EQ(shown[0][i].screen_crc, shown[1][i].screen_crc) << "retrace " << shown[0][i].retrace;
      ASSERT_EQ(shown[0][i].dac_crc, shown[1][i].dac_crc) << "retrace " << shown[0][i].retrace;
    }
  }
}


// A ProTracker module of one pattern with 4, 6 or 8 channels: a looped square wave struck on every channel in
// the first row.
std::vector<uint8_t> TestModule(int channels) {
  std::vector<uint8_t> module(1084, 0);
  std::memcpy(module.data(), "fault test", 10);
  uint8_t* sample = &module[20];  // sample 1: name, length and loop in words (big-endian), volume
  sample[23] = 32;
  sample[25] = 64;
  sample[29] = 32;
  module[950] = 1;  // song length; the order table starts with pattern 0
  module[951] = 127;
  std::memcpy(&module[1080], channels == 4 ? "M.K." : channels == 6 ? "6CHN" : "8CHN", 4);
  std::vector<uint8_t> pattern(64 * static_cast<size_t>(channels) * 4, 0);
  for (int channel = 0; channel < channels; ++channel) {
    pattern[static_cast<size_t>(channel) * 4 + 1] = 214;  // period of C-3
    pattern[static_cast<size_t>(channel) * 4 + 2] = 0x10;  // sample 1
  }
  module.insert(module.end(), pattern.begin(), pattern.end());
  for (int i = 0; i < 64; ++i) module.push_back(i < 32 ? 100 : 156);
  return module;
}

// The headless host with a sound output that takes every start, as a machine with a sound card: at each
// retrace it pulls a retrace's worth of the mix (as the audio thread would) and a key arrives, so every part
// of the show ends at its first key test. It notes the player's status word at the first retrace of the parts
// after each module start.
class SoundCardHost : public HeadlessHost {
 public:
  SoundCardHost(bool has_sound, std::vector<ScriptedKey> keys)
      : HeadlessHost(Options{}, std::move(keys)), has_sound_(has_sound) {}
  bool OpenSound(uint32_t mix_rate_hz, SoundMixer mixer) override {
    if (!has_sound_) return false;
    rate_ = mix_rate_hz;
    mixer_ = mixer;
    return true;
  }
  void CloseSound() override { mixer_ = nullptr; }

  std::map<std::string, uint16_t> status_at;  // "DotCurve", "EndAnimation"
  int loudest = 0;
  std::set<std::string> steps;

 protected:
  void Present(const FrameRecord& /*frame*/) override {
    steps.insert(ShowStep);
    for (const char* step : {"DotCurve", "EndAnimation"})
      if (ShowStep == std::string(step) && !status_at.count(step)) status_at[step] = MusicStatus;
    if (mixer_) {
      std::vector<int16_t> mix(2 * (rate_ / 70));
      mixer_(mix.data(), static_cast<int>(rate_ / 70));
      for (int16_t sample : mix) loudest = std::max(loudest, std::abs(int{sample}));
    }
    PushKey('a', 0x1E);
  }

 private:
  bool has_sound_;
  uint32_t rate_ = 0;
  SoundMixer mixer_ = nullptr;
};

// Both module files replaced by one that is not what the player expects: the player answers with status 1 or
// plays it, and the show goes on to its end screen either way; without a sound output the status is 3.
TEST(ModuleFaults, TheShowGoesOnWhateverTheModuleFilesHold) {
  std::vector<uint8_t> not_a_module(3000);
  for (size_t i = 0; i < not_a_module.size(); ++i) not_a_module[i] = "this is no module. "[i % 19];
  std::vector<uint8_t> truncated = TestModule(4);
  truncated.resize(1084 + 300);  // inside the pattern, no sample data
  std::vector<uint8_t> xm(2000, 0x55), s3m(2000, 0x55);
  std::memcpy(xm.data(), "Extended Module: fault test\x1a", 28);
  std::memcpy(&s3m[44], "SCRM", 4);
  struct Case {
    const char* what;
    std::vector<uint8_t> module;  // empty: the file is missing
    bool has_sound;
    std::set<uint16_t> statuses;
    bool audible;
  };
  const std::vector<Case> cases = {
      {"4 channels", TestModule(4), true, {kMusicPlays}, true},
      {"6 channels", TestModule(6), true, {kMusicPlays}, true},
      {"8 channels", TestModule(8), true, {kMusicPlays}, true},
      {"truncated", truncated, true, {kMusicPlays, kMusicFileFailed}, false},
      {"not a module", not_a_module, true, {kMusicFileFailed}, false},
      {"an XM header", xm, true, {kMusicPlays, kMusicFileFailed}, false},
      {"an S3M header", s3m, true, {kMusicPlays, kMusicFileFailed}, false},
      {"missing", {}, true, {kMusicFileFailed}, false},
      {"no sound output", TestModule(4), false, {kMusicNoDevice}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataFolder data;
    for (const char* name : {"skyward.003", "skyward.004"}) {
      std::filesystem::remove(data.File(name));
      if (!c.module.empty()) WriteBytes(data.File(name), c.module);
    }
    TestRun run;
    SetDataFolder(data.path);
    SoundCardHost host(c.has_sound, {{0, 'y', 0x15}, {0, '5', 0x06}});
    SetHost(&host);
    host.Start();
    EXPECT_EQ(run.Run(RunDemo), -1);
    EXPECT_EQ(TextRow(0).rfind("Hope U n-joyed de Demo...", 0), 0u) << "the end screen";
    EXPECT_TRUE(host.steps.count("FontScroller3") && host.steps.count("EndAnimation"));
    for (const char* step : {"DotCurve", "EndAnimation"}) {
      ASSERT_TRUE(host.status_at.count(step)) << step;
      EXPECT_TRUE(c.statuses.count(host.status_at[step])) << step << ": status " << host.status_at[step];
    }
    if (c.audible) {
      EXPECT_GT(host.loudest, 1000);
    }
    EXPECT_FALSE(MusicPlaying());
    EXPECT_EQ(FreeParagraphs(), kDefaultFreeMemoryKb * 1024 / kParagraphBytes) << "every block given back";
  }
}

constexpr TimeOfDay kPlasmaSeed{20, 15, 7, 42};

// Runs the whole show without music on the default machine at a fixed time of day, with the given key pushes
// at each retrace (after the frame is recorded), and returns what it showed.
std::vector<RecordedFrame> ShowWithKeys(const std::function<void(uint64_t retrace)>& press) {
  TestRun run("486dx2", 0, {{0, 'n', 0x31}}, kPlasmaSeed);
  run.on_retrace = press;
  EXPECT_EQ(run.Run(RunDemo), -1);
  EXPECT_EQ(TextRow(0).rfind("Hope U n-joyed de Demo...", 0), 0u) << "the end screen";
  return run.frames;
}

// The first retrace of each part after the intro picture.
std::set<uint64_t> PartStarts(const std::vector<RecordedFrame>& frames) {
  std::set<uint64_t> starts;
  for (size_t i = 1; i < frames.size(); ++i)
    if (frames[i].step != frames[i - 1].step && frames[i].step != "FadeOut" && frames[i].step != "ShowIntroPicture")
      starts.insert(frames[i].retrace);
  return starts;
}

void ExpectSameShow(const std::vector<RecordedFrame>& a, const std::vector<RecordedFrame>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].retrace, b[i].retrace);
    ASSERT_EQ(a[i].step, b[i].step) << "retrace " << a[i].retrace;
    ASSERT_EQ(a[i].screen_crc, b[i].screen_crc) << "retrace " << a[i].retrace;
    ASSERT_EQ(a[i].dac_crc, b[i].dac_crc) << "retrace " << a[i].retrace;
  }
}

// A key at every retrace ends each part at its first key test. A flood of 40 more at the first retrace of each
// part (the buffer holds 15) and a single key at that retrace alone give exactly the same show.
TEST(KeyFlood, ExtraKeysAreDroppedAndNothingElseChanges) {
  const std::vector<RecordedFrame> every_retrace = ShowWithKeys([](uint64_t) { PushKey('a', 0x1E); });
  const std::set<uint64_t> starts = PartStarts(every_retrace);
  ASSERT_EQ(starts.size(), 13u) << "every part after the intro picture, but the sine wobble, has a retrace";
  EXPECT_LT(every_retrace.size(), 5000u) << "the parts end early";

  std::vector<int> accepted;
  const std::vector<RecordedFrame> flood = ShowWithKeys([&](uint64_t retrace) {
    PushKey('a', 0x1E);
    if (!starts.count(retrace)) return;
    int taken = 1;
    for (int i = 0; i < 40; ++i) taken += PushKey('b', 0x30);
    accepted.push_back(taken);
  });
  EXPECT_EQ(accepted, std::vector<int>(starts.size(), kKeyBufferSize)) << "the buffer takes 15 after the flush";
  ExpectSameShow(every_retrace, flood);

  const std::vector<RecordedFrame> one_key = ShowWithKeys([&](uint64_t retrace) {
    if (starts.count(retrace)) PushKey('a', 0x1E);
  });
  ExpectSameShow(every_retrace, one_key);
}

// SIGINT or SIGTERM in any step of the show, through the program's own handler: the program ends at the next
// retrace with 128 + the signal number, having shown exactly what the run without the signal showed until then.
TEST(StopSignals, EndTheShowAtTheNextRetraceInEveryStep) {
  InstallStopSignals();
  auto keys = [](uint64_t) { PushKey('a', 0x1E); };
  const std::vector<ScriptedKey> answer = {{10, 'n', 0x31}};  // the start screen waits ten retraces
  TestRun reference_run("486dx2", 0, answer, kPlasmaSeed);
  reference_run.on_retrace = keys;
  ASSERT_EQ(reference_run.Run(RunDemo), -1);
  const std::vector<RecordedFrame> reference = reference_run.frames;

  // Each run of one step in the frames (the fade after each part is a step of its own), hit in its middle.
  std::vector<std::pair<std::string, uint64_t>> targets;
  for (size_t first = 0; first < reference.size();) {
    size_t last = first;
    while (last + 1 < reference.size() && reference[last + 1].step == reference[first].step) ++last;
    targets.emplace_back(reference[first].step, reference[(first + last) / 2].retrace);
    first = last + 1;
  }
  ASSERT_GE(targets.size(), 30u);
  int signal_number = SIGINT;
  for (const auto& [step, target] : targets) {
    SCOPED_TRACE(step + " at retrace " + std::to_string(target));
    StopSignal = 0;
    TestRun run("486dx2", 0, answer, kPlasmaSeed);
    run.on_retrace = [&, target = target, signal_number](uint64_t retrace) {
      keys(retrace);
      if (retrace == target) std::raise(signal_number);
    };
    EXPECT_EQ(run.Run(RunDemo), 128 + signal_number);
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(run.frames.back().retrace, target) << "the next retrace ends the program";
    ASSERT_LE(run.frames.size(), reference.size());
    ExpectSameShow(run.frames, std::vector<RecordedFrame>(reference.begin(), reference.begin() +
                                                                               static_cast<long>(run.frames.size())));
    signal_number = signal_number == SIGINT ? SIGTERM : SIGINT;
  }
  StopSignal = 0;
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

}  // namespace
