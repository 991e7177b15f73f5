// Screenshots (Ctrl+F5): the picture as it is seen and the picture itself, under names that count up through
// the day and never overwrite a file; their size follows the window within bounds.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "display/frame_record.h"
#include "host/screenshot.h"
#include "support/test_support.h"

namespace {

// Builds the expected screenshot names from the local date, then saves real files into a temporary
// folder where number 001 is already taken. Two saves in a row must take the next numbers and
// leave the planted file alone. A separate test checks that a failed save reports the path.
std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char day[16];
  std::strftime(day, sizeof day, "%Y%m%d", &local);
  return day;
}

uint32_t BigEndian(const std::string& bytes, size_t at) {
  return uint32_t{static_cast<uint8_t>(bytes[at])} << 24 | uint32_t{static_cast<uint8_t>(bytes[at + 1])} << 16 |
         uint32_t{static_cast<uint8_t>(bytes[at + 2])} << 8 | static_cast<uint8_t>(bytes[at + 3]);
}

// A PNG's width, height and colour type (IHDR), and its pHYs chunk's three fields ("" without one).
struct PngHeader {
  uint32_t width = 0, height = 0;
  int colour_type = -1;
  std::string phys;
};

PngHeader ReadHeader(const std::string& path) {
  const std::string png = ReadTextFile(path);
  PngHeader header;
  if (png.size() < 33 || png.compare(1, 3, "PNG") != 0) return header;
  header.width = BigEndian(png, 16);
  header.height = BigEndian(png, 20);
  header.colour_type = static_cast<uint8_t>(png[25]);
  const size_t phys = png.find("pHYs");
  if (phys != std::string::npos && phys + 13 <= png.size())
    header.phys = std::to_string(BigEndian(png, phys + 4)) + ":" + std::to_string(BigEndian(png, phys + 8)) + ":" +
                  std::to_string(static_cast<uint8_t>(png[phys + 12]));
  return header;
}

TEST(WindowScreenshot, SizeFollowsTheWindowWithinBounds) {
  struct Case {
    int window_width, window_height, width, height;
  };
  for (const Case& c : {Case{960, 720, 1280, 960}, Case{64, 40, 1280, 960}, Case{0, 0, 1280, 960},
                        Case{1366, 768, 1280, 960}, Case{1920, 1080, 1440, 1080}, Case{1000, 2000, 1280, 960},
                        Case{2000, 3000, 2000, 1500}, Case{3840, 2160, 2880, 2160}, Case{16384, 16384, 2880, 2160}}) {
    int width = 0, height = 0;
    ScreenshotSize(c.window_width, c.window_height, &width, &height);
    EXPECT_EQ(width, c.width) << c.window_width << " x " << c.window_height;
    EXPECT_EQ(height, c.height) << c.window_width << " x " << c.window_height;
  }
}

// The picture as it is seen at 4:3 (RGB), the picture itself beside it (indexed 320 x 200 for graphics, RGB
// 640 x 400 for the text screen) with its pixels' 5:6 shape.
TEST(WindowScreenshot, SavesThePictureAsSeenAndItself) {
  FrameRecord graphics;
  graphics.view = DisplayView::Chained;
  const FrameRecord text;
  const std::string folder = MakeTempDir();
  struct Case {
    const FrameRecord& frame;
    int window_width, window_height;
    uint32_t width, height, raw_width, raw_height;
    int raw_colour_type;
  };
  for (const Case& c : {Case{graphics, 960, 720, 1280, 960, 320, 200, 3}, Case{text, 1920, 1080, 1440, 1080, 640, 400, 2}}) {
    std::string name, error;
    ASSERT_TRUE(SaveScreenshot(folder, c.frame, c.window_width, c.window_height, &name, &error)) << error;
    const PngHeader shown = ReadHeader(name);
    EXPECT_EQ(shown.width, c.width) << name;
    EXPECT_EQ(shown.height, c.height) << name;
    EXPECT_EQ(shown.colour_type, 2) << name;  // RGB
    EXPECT_EQ(shown.phys, "") << name;        // square pixels
    const std::string raw_name = name.substr(0, name.size() - 4) + "-raw.png";
    const PngHeader raw = ReadHeader(raw_name);
    EXPECT_EQ(raw.width, c.raw_width) << raw_name;
    EXPECT_EQ(raw.height, c.raw_height) << raw_name;
    EXPECT_EQ(raw.colour_type, c.raw_colour_type) << raw_name;
    EXPECT_EQ(raw.phys, "6:5:0") << raw_name;  // 6 pixels a unit across, 5 down, no unit: 5 wide to 6 high
  }
  std::filesystem::remove_all(folder);
}

// A number is taken only when both of its names are free: a file of either name stays as it was, and a number
// skipped for one leaves no file of the other.
TEST(WindowScreenshot, CountsUpAndNeverOverwrites) {
  const FrameRecord frame;  // the text screen, blank
  const std::string folder = MakeTempDir();
  const std::string base = folder + "/skyward-" + Today() + "-";
  std::ofstream(base + "001.png") << "keep me";
  std::ofstream(base + "003-raw.png") << "keep me too";
  std::string name, error;
  ASSERT_TRUE(SaveScreenshot(folder, frame, 960, 720, &name, &error)) << error;
  EXPECT_EQ(name, base + "002.png");
  ASSERT_TRUE(SaveScreenshot(folder, frame, 960, 720, &name, &error)) << error;
  EXPECT_EQ(name, base + "004.png");
  EXPECT_EQ(ReadTextFile(base + "001.png"), "keep me");
  EXPECT_EQ(ReadTextFile(base + "003-raw.png"), "keep me too");
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.insert(entry.path().filename());
  const std::string day = "skyward-" + Today() + "-";
  EXPECT_EQ(files, (std::set<std::string>{day + "001.png", day + "002.png", day + "002-raw.png", day + "003-raw.png",
                                          day + "004.png", day + "004-raw.png"}));
  for (const char* number : {"002", "004"}) {
    EXPECT_EQ(ReadHeader(base + number + ".png").width, 1280u) << number;
    EXPECT_EQ(ReadHeader(base + number + "-raw.png").width, 640u) << number;
  }
  std::filesystem::remove_all(folder);
}

TEST(WindowScreenshot, UnwritableFolderIsAClearError) {
  std::string name, error;
  EXPECT_FALSE(SaveScreenshot("/nonexistent-folder", FrameRecord{}, 960, 720, &name, &error));
  EXPECT_NE(error.find("/nonexistent-folder/skyward-"), std::string::npos) << error;
}

}  // namespace
