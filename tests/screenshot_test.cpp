// Screenshots (Ctrl+F5): their names count up through the day and never overwrite a file.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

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

TEST(WindowScreenshot, CountsUpAndNeverOverwrites) {
  const FrameRecord frame;  // the text screen, blank
  const std::string folder = MakeTempDir();
  const std::string first = folder + "/skyward-" + Today() + "-001.png";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // first save looks for a free number.
  std::ofstream(first) << "keep me";
  std::string name, error;
  ASSERT_TRUE(SaveScreenshot(folder, frame, &name, &error)) << error;
  EXPECT_EQ(name, folder + "/skyward-" + Today() + "-002.png");
  EXPECT_EQ(ReadTextFile(first), "keep me");
  const std::string png = ReadTextFile(name);
  ASSERT_GT(png.size(), 8u);
  // A PNG signature starts with the byte 0x89, so the letters sit at offsets 1 to 3.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  ASSERT_TRUE(SaveScreenshot(folder, frame, &name, &error)) << error;
  EXPECT_EQ(name, folder + "/skyward-" + Today() + "-003.png");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().extension(), ".png");
    ++files;
  }
  // The planted 001 plus saves 002 and 003; a leftover temporary file would raise the count.
  EXPECT_EQ(files, 3);
  std::filesystem::remove_all(folder);
}

TEST(WindowScreenshot, UnwritableFolderIsAClearError) {
  std::string name, error;
  EXPECT_FALSE(SaveScreenshot("/nonexistent-folder", FrameRecord{}, &name, &error));
  // The match stops before the date, so it holds on any day.
  EXPECT_NE(error.find("/nonexistent-folder/skyward-"), std::string::npos) << error;
}

}  // namespace
