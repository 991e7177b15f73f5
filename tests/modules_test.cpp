// The two generated modules as the show's player meets them: four-channel ProTracker files that libxmp plays
// by ProTracker's rules, long enough before they loop, and without clipping at the show's highest rate.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

struct ModuleCase {
  const char* file;
  int min_seconds;  // of music before the song loops
};

class ModulesTest : public testing::TestWithParam<ModuleCase> {
 protected:
  void SetUp() override {
    bytes_ = ReadBytes(std::string(SKYWARD_DATA_DIR) + "/" + GetParam().file);
    ASSERT_GT(bytes_.size(), 1084u) << GetParam().file;
    context_ = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(context_, bytes_.data(), static_cast<long>(bytes_.size())), 0);
  }
  void TearDown() override {
    if (!context_) return;
    xmp_release_module(context_);
    xmp_free_context(context_);
  }

  std::vector<uint8_t> bytes_;
  xmp_context context_ = nullptr;
};

TEST_P(ModulesTest, IsAFourChannelProTrackerModuleThatFitsTheMachine) {
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes_.data()) + 1080, 4), "M.K.");
  EXPECT_LE(bytes_.size(), 200u * 1024);
  xmp_module_info info;
  xmp_get_module_info(context_, &info);
  EXPECT_EQ(info.mod->chn, 4);
  // Not a "clone" or Noisetracker file: those play without the extended effects the songs use.
  EXPECT_STREQ(info.mod->type, "Protracker M.K.");
  EXPECT_GE(info.seq_data[0].duration, GetParam().min_seconds * 1000);
}

TEST_P(ModulesTest, PlaysLongEnoughBeforeLoopingAndNeverClipsAt16000Hz) {
  constexpr int kRate = 16000;
  constexpr int kClipLevel = 30935;  // -0.5 dBFS
  ASSERT_EQ(xmp_start_player(context_, kRate, 0), 0);
  long frames = 0;
  int peak = 0;
  xmp_frame_info frame;
  while (xmp_play_frame(context_) == 0) {
    xmp_get_frame_info(context_, &frame);
    if (frame.loop_count > 0 || frames > 600L * kRate) break;
    const int16_t* samples = static_cast<const int16_t*>(frame.buffer);
    for (int i = 0; i < frame.buffer_size / 2; ++i) peak = std::max(peak, std::abs(samples[i]));
    frames += frame.buffer_size / 4;
  }
  xmp_end_player(context_);
  EXPECT_GE(frames, static_cast<long>(GetParam().min_seconds) * kRate);
  EXPECT_LE(frames, 600L * kRate) << "the song never loops";
  EXPECT_LT(peak, kClipLevel);
}

INSTANTIATE_TEST_SUITE_P(Show, ModulesTest,
                         testing::Values(ModuleCase{"skyward.003", 120}, ModuleCase{"skyward.004", 45}),
                         [](const testing::TestParamInfo<ModuleCase>& param) {
                           return param.index == 0 ? std::string("FirstModule") : std::string("SecondModule");
                         });

}  // namespace
