// The module player: status words, memory, the mix that the host pulls, the two flags and the channel volumes.
#include "music/music.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/headless_host.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/memory.h"
#include "support/test_support.h"

namespace {

constexpr int kRate = 16000;
constexpr uint16_t kLoop = 4;
constexpr uint16_t kOnce = 0;

// A host with a sound output: it keeps the mixer, and the test pulls the mix from it.
class SoundHost : public HeadlessHost {
 public:
  SoundHost() : HeadlessHost(Options{}, {}) {}
  bool OpenSound(uint32_t mix_rate_hz, SoundMixer sound_mixer) override {
    ++starts;
    rate = mix_rate_hz;
    mixer = sound_mixer;
    return true;
  }
  void CloseSound() override {
    ++stops;
    if (report_stop) std::fputs("sound stopped\n", stderr);
    free_at_stop = FreeParagraphs();
    mixer = nullptr;
  }
  // Interleaved left/right samples of the next `seconds` of the mix, pulled in blocks as an audio device does.
  std::vector<int16_t> Pull(double seconds) {
    std::vector<int16_t> stereo(2 * static_cast<size_t>(seconds * rate));
    const int block = 512;
    for (size_t frame = 0; frame < stereo.size() / 2; frame += block) {
      const int frames = static_cast<int>(std::min<size_t>(block, stereo.size() / 2 - frame));
      mixer(&stereo[2 * frame], frames);
    }
    return stereo;
  }

  int starts = 0, stops = 0;
  uint32_t rate = 0;
  SoundMixer mixer = nullptr;
  uint32_t free_at_stop = 0;
  bool report_stop = false;
};

// Root mean square of the samples from second `from` to second `to` of a mix at `rate`.
double Level(const std::vector<int16_t>& stereo, double from, double to, uint32_t rate = kRate) {
  const size_t first = 2 * static_cast<size_t>(from * rate), last = 2 * static_cast<size_t>(to * rate);
  double sum = 0;
  for (size_t i = first; i < last; ++i) sum += static_cast<double>(stereo[i]) * stereo[i];
  return std::sqrt(sum / static_cast<double>(last - first));
}

void Put16(std::vector<uint8_t>& bytes, size_t at, int value) {
  bytes[at] = static_cast<uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<uint8_t>(value);
}

void PutCell(std::vector<uint8_t>& bytes, int channels, int row, int channel, int period, int sample, int effect,
             int parameter) {
  const size_t at = 1084 + 4 * static_cast<size_t>(row * channels + channel);
  bytes[at] = static_cast<uint8_t>((sample & 0xF0) | period >> 8);
  bytes[at + 1] = static_cast<uint8_t>(period);
  bytes[at + 2] = static_cast<uint8_t>((sample & 0x0F) << 4 | effect);
  bytes[at + 3] = static_cast<uint8_t>(parameter);
}

// A ProTracker module of one pattern at speed 3 that ends after row 15 (0.96 s): one looped square-wave
// sample; channel 1 plays a note that four kinds of volume slide take to silence in rows 1 to 4, channel 2 a
// steady note.
std::vector<uint8_t> TestModule(int channels = 4) {
  constexpr int kSampleBytes = 32;
  const size_t pattern_bytes = 64 * 4 * static_cast<size_t>(channels);
  std::vector<uint8_t> bytes(1084 + pattern_bytes + kSampleBytes, 0);
  std::memcpy(bytes.data(), "music test", 10);
  Put16(bytes, 20 + 22, kSampleBytes / 2);  // sample 1: length in words
  bytes[20 + 25] = 64;                      // volume
  Put16(bytes, 20 + 26, 0);                 // loop start
  Put16(bytes, 20 + 28, kSampleBytes / 2);  // loop length: the whole sample
  for (int i = 1; i < 31; ++i) Put16(bytes, 20 + 30 * static_cast<size_t>(i) + 28, 1);  // empty, no loop
  bytes[950] = 1;     // song length
  bytes[951] = 0x7F;  // ProTracker's rules
  const char* signature = channels == 4 ? "M.K." : channels == 6 ? "6CHN" : "8CHN";
  std::memcpy(&bytes[1080], signature, 4);
  PutCell(bytes, channels, 0, 0, 428, 1, 0, 0);
  // Volume 64 slides down by 30 (A0F: 15 on each of the two later ticks), 15 (EBF: fine slide, once), 30 (60F:
  // vibrato and slide) and 30 (50F: portamento and slide).
  const int slides[4][2] = {{0x0A, 0x0F}, {0x0E, 0xBF}, {0x06, 0x0F}, {0x05, 0x0F}};
  for (int row = 1; row <= 4; ++row) PutCell(bytes, channels, row, 0, 0, 0, slides[row - 1][0], slides[row - 1][1]);
  PutCell(bytes, channels, 0, 1, 428, 1, 0x0F, 3);      // speed 3
  PutCell(bytes, channels, 15, 2, 0, 0, 0x0D, 0);       // pattern break: the song ends after row 15
  for (int i = 0; i < kSampleBytes; ++i) bytes[1084 + pattern_bytes + i] = i < kSampleBytes / 2 ? 100 : 156;
  return bytes;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MusicInit();
    folder_ = MakeTempDir();
    SetDataFolder(folder_);
    SetFreeMemoryKb(kDefaultFreeMemoryKb);
    SetHost(&host_);
    MusicSetVolumes(255, 255, 255, 255);
    WriteFile("song.mod", TestModule());
  }
  void TearDown() override {
    MusicStop();
    SetHost(nullptr);
    SetDataFolder("");
    std::filesystem::remove_all(folder_);
  }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteBytes(folder_ + "/" + name, bytes);
  }
  uint16_t Play(const std::string& name = "song.mod", uint16_t skip_volume_slides = 0, uint16_t end_mode = kLoop,
                uint16_t rate = kRate, uint16_t device = kSoundBlasterDevice) {
    uint16_t status = 99;
    MusicPlay(status, device, rate, skip_volume_slides, end_mode, name);
    return status;
  }

  std::string folder_;
  SoundHost host_;
};

TEST_F(MusicTest, PlaysIntoTheHostAndGivesEverythingBackAtStop) {
  MusicStop();  // idle: nothing to stop
  EXPECT_EQ(host_.stops, 0);
  const uint32_t free_before = FreeParagraphs();
  const uint32_t module_paragraphs = static_cast<uint32_t>((TestModule().size() + 15) / 16);

  ASSERT_EQ(Play(), kMusicPlays);
  EXPECT_TRUE(MusicPlaying());
  EXPECT_EQ(host_.starts, 1);
  EXPECT_EQ(host_.rate, uint32_t{kRate});
  EXPECT_EQ(FreeParagraphs(), free_before - module_paragraphs);
  EXPECT_GT(Level(host_.Pull(0.5), 0, 0.5), 1000);

  // A second start changes nothing: the first module plays on.
  EXPECT_EQ(Play("missing.mod"), kMusicAlreadyPlays);
  EXPECT_EQ(host_.starts, 1);
  EXPECT_GT(Level(host_.Pull(0.2), 0, 0.2), 1000);

  MusicStop();
  EXPECT_FALSE(MusicPlaying());
  EXPECT_EQ(host_.stops, 1);
  EXPECT_EQ(host_.mixer, nullptr);
  // The output stopped while the module was still in memory: the mixer never saw it released.
  EXPECT_EQ(host_.free_at_stop, free_before - module_paragraphs);
  EXPECT_EQ(FreeParagraphs(), free_before);
  MusicStop();
  EXPECT_EQ(host_.stops, 1);
}

TEST_F(MusicTest, AnExitFromAnywhereStopsTheSound) {
  host_.report_stop = true;
  EXPECT_EXIT(
      {
        if (Play() == kMusicPlays) std::exit(3);
      },
      ::testing::ExitedWithCode(3), "sound stopped");
}

TEST_F(MusicTest, FailuresReportTheirStatusAndKeepNothing) {
  std::vector<uint8_t> truncated = TestModule();
  truncated.resize(1084 + 300);  // cut inside the pattern
  WriteFile("empty.mod", {});
  WriteFile("garbage.mod", RandomBytes(4000, 1));
  WriteFile("truncated.mod", truncated);
  std::filesystem::create_directory(folder_ + "/folder.mod");
  struct Case {
    const char* what;
    std::string file;
    uint16_t device;
    uint32_t memory_kb;
    uint16_t status;
  } cases[] = {
      {"missing file", "missing.mod", kSoundBlasterDevice, kDefaultFreeMemoryKb, kMusicFileFailed},
      {"a folder", "folder.mod", kSoundBlasterDevice, kDefaultFreeMemoryKb, kMusicFileFailed},
      {"empty file", "empty.mod", kSoundBlasterDevice, kDefaultFreeMemoryKb, kMusicFileFailed},
      {"garbage", "garbage.mod", kSoundBlasterDevice, kDefaultFreeMemoryKb, kMusicFileFailed},
      {"truncated module", "truncated.mod", kSoundBlasterDevice, kDefaultFreeMemoryKb, kMusicFileFailed},
      {"device 0", "song.mod", 0, kDefaultFreeMemoryKb, kMusicNoDevice},
      {"device 6", "song.mod", 6, kDefaultFreeMemoryKb, kMusicNoDevice},
      {"1 KB free", "song.mod", kSoundBlasterDevice, 1, kMusicOutOfMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFreeMemoryKb(c.memory_kb);
    const uint32_t free_before = FreeParagraphs();
    EXPECT_EQ(Play(c.file, 0, kLoop, kRate, c.device), c.status);
    EXPECT_FALSE(MusicPlaying());
    EXPECT_EQ(FreeParagraphs(), free_before);
  }
  EXPECT_EQ(host_.starts, 0);
  // Nothing was left half started: the module plays now.
  SetFreeMemoryKb(kDefaultFreeMemoryKb);
  EXPECT_EQ(Play(), kMusicPlays);
}

// Headless, the sound card plays to nobody: the module holds its memory as it does in a window or a recording,
// so every output ends a run with the same memory the same way.
TEST_F(MusicTest, HeadlessTheModuleHoldsItsMemoryAsWithSound) {
  uint16_t status = 99;
  uint32_t free_before = 0, free_playing = 0, free_after = 0;
  bool playing = false;
  TestRun run;
  run.Run([&] {
    SetDataFolder(folder_);
    free_before = FreeParagraphs();
    MusicPlay(status, kSoundBlasterDevice, kRate, 0, kLoop, "song.mod");
    free_playing = FreeParagraphs();
    playing = MusicPlaying();
    MusicStop();
    free_after = FreeParagraphs();
  });
  EXPECT_EQ(status, kMusicPlays);
  EXPECT_TRUE(playing);
  EXPECT_LT(free_playing, free_before);
  EXPECT_EQ(free_after, free_before);
}

TEST_F(MusicTest, EveryRateStartsThePlayerWithinItsRange) {
  const std::pair<uint16_t, uint32_t> rates[] = {{0, 4000}, {5000, 5000}, {16000, 16000}, {65535, 49170}};
  for (const auto& [asked, used] : rates) {
    SCOPED_TRACE(asked);
    ASSERT_EQ(Play("song.mod", 0, kLoop, asked), kMusicPlays);
    EXPECT_EQ(host_.rate, used);
    EXPECT_GT(Level(host_.Pull(0.1), 0, 0.1, used), 1000);
    MusicStop();
  }
}

TEST_F(MusicTest, ChannelVolumesAndVolumeSlides) {
  // Row 0 (0 to 0.06 s) is before channel 1's slides; from row 5 (0.3 s) on they are over.
  struct Case {
    const char* what;
    uint16_t volumes[4];
    uint16_t skip_volume_slides;
    double early, late;  // expected levels relative to channel 1 alone at full volume
  } cases[] = {
      {"channel 1 slides to silence", {255, 0, 0, 0}, 0, 1, 0},
      {"channel 1 without its slide", {255, 0, 0, 0}, 1, 1, 1},
      {"channel 1 at half volume", {128, 0, 0, 0}, 1, 0.5, 0.5},
      {"high byte ignored", {0x1FF, 0, 0, 0}, 1, 1, 1},
      {"channel 2 alone, no slide", {0, 255, 0, 0}, 0, 1, 1},
      {"channels 1 and 2 at volume 0", {0, 0, 255, 255}, 0, 0, 0},
  };
  double full = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MusicSetVolumes(c.volumes[0], c.volumes[1], c.volumes[2], c.volumes[3]);
    ASSERT_EQ(Play("song.mod", c.skip_volume_slides), kMusicPlays);
    const std::vector<int16_t> mix = host_.Pull(0.9);
    MusicStop();
    if (full == 0) full = Level(mix, 0.01, 0.05);
    ASSERT_GT(full, 1000);
    EXPECT_NEAR(Level(mix, 0.01, 0.05) / full, c.early, 0.05);
    EXPECT_NEAR(Level(mix, 0.32, 0.9) / full, c.late, 0.05);
  }
}

TEST_F(MusicTest, EndModeFourLoopsAndAnyOtherPlaysOnce) {
  MusicSetVolumes(0, 255, 0, 0);  // the steady note of channel 2
  ASSERT_EQ(Play("song.mod", 0, kLoop), kMusicPlays);
  std::vector<int16_t> looped = host_.Pull(3);
  MusicStop();
  EXPECT_GT(Level(looped, 2.5, 3), 1000);

  ASSERT_EQ(Play("song.mod", 0, kOnce), kMusicPlays);
  std::vector<int16_t> once = host_.Pull(3);
  EXPECT_GT(Level(once, 0.5, 0.9), 1000);
  EXPECT_EQ(Level(once, 1.1, 3), 0);
  EXPECT_TRUE(MusicPlaying());  // silent, but the module stays loaded until MusicStop
}

TEST_F(MusicTest, AnyBytesAsAModuleFailOrPlay) {
  const std::vector<uint8_t> module = TestModule();
  std::vector<std::vector<uint8_t>> inputs = {TestModule(6), TestModule(8)};
  for (size_t size = 0; size < module.size(); size += 41)
    inputs.emplace_back(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(size));
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> mutated = module;
    for (int flips = 0; flips < 8; ++flips) mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
    inputs.push_back(mutated);
  }
  std::vector<uint8_t> xm = RandomBytes(2000, 3), s3m = RandomBytes(2000, 4);
  std::memcpy(xm.data(), "Extended Module: ", 17);
  std::memcpy(&s3m[44], "SCRM", 4);
  inputs.push_back(xm);
  inputs.push_back(s3m);

  const uint32_t free_before = FreeParagraphs();
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(i);
    WriteFile("fuzz.mod", inputs[i]);
    const uint16_t status = Play("fuzz.mod");
    ASSERT_TRUE(status == kMusicPlays || status == kMusicFileFailed) << status;
    if (i < 2) {
      EXPECT_EQ(status, kMusicPlays);  // 6 and 8 channels
    }
    if (status == kMusicPlays) host_.Pull(0.3);
    MusicStop();
    EXPECT_EQ(FreeParagraphs(), free_before);
  }
}

}  // namespace
