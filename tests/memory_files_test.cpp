// The file service over data files held in memory (a host that carries them inside itself): the same answers as
// over files in a folder, for the whole files, reads across and past the end, a missing name.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/test_support.h"

namespace {

struct Answer {
  int32_t got;
  int error;
  std::vector<uint8_t> bytes;
  bool operator==(const Answer&) const = default;
};

// Opens name, seeks to position, reads count bytes, closes: what came back.
Answer ReadAt(const std::string& name, uint32_t position, uint32_t count) {
  Answer answer{0, 0, std::vector<uint8_t>(count, 0xEE)};
  const int handle = FileOpen(name, &answer.error);
  if (handle < 0) return answer;
  if (FileSeek(handle, position, &answer.error))
    answer.got = FileRead(handle, answer.bytes.data(), count, &answer.error);
  EXPECT_TRUE(FileClose(handle, &answer.error));
  return answer;
}

TEST(MemoryFiles, AnswerAsTheFilesOfAFolderDo) {
  const std::string folder = MakeTempDir();
  const std::vector<uint8_t> first = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, second = {42};
  WriteBytes(folder + "/skyward.001", first);
  WriteBytes(folder + "/skyward.002", second);
  const MemoryFile files[] = {{"skyward.001", first.data(), 10}, {"skyward.002", second.data(), 1}};
  struct Case {
    const char* name;
    uint32_t position, count;
  } cases[] = {{"skyward.001", 0, 10}, {"skyward.001", 3, 4}, {"skyward.001", 8, 6},
               {"skyward.001", 10, 2}, {"skyward.001", 4000, 3}, {"skyward.002", 0, 5},
               {"skyward.003", 0, 1},  {"SKYWARD.001", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.position));
    SetMemoryFiles(nullptr, 0);
    SetDataFolder(folder);
    const Answer on_disk = ReadAt(c.name, c.position, c.count);
    SetMemoryFiles(files, 2);
    SetDataFolder("/nonexistent");  // memory files are looked up alone
    EXPECT_EQ(ReadAt(c.name, c.position, c.count), on_disk);
  }
  // Two files open at once keep their own positions; a closed handle is no file any more.
  int error = 0;
  const int a = FileOpen("skyward.001", &error), b = FileOpen("skyward.001", &error);
  ASSERT_GE(a, 0);
  ASSERT_NE(a, b);
  uint8_t byte = 0;
  ASSERT_TRUE(FileSeek(a, 5, &error));
  EXPECT_EQ(FileRead(b, &byte, 1, &error), 1);
  EXPECT_EQ(byte, 1);
  EXPECT_EQ(FileRead(a, &byte, 1, &error), 1);
  EXPECT_EQ(byte, 6);
  EXPECT_TRUE(FileClose(a, &error));
  EXPECT_TRUE(FileClose(b, &error));
  EXPECT_FALSE(FileClose(a, &error));
  // A handle left open when the program ends is closed with the others, as DOS closed them at a program's exit.
  const int left_open = FileOpen("skyward.002", &error);
  ASSERT_GE(left_open, 0);
  CloseAllFiles();
  EXPECT_EQ(FileRead(left_open, &byte, 1, &error), -1);
  EXPECT_FALSE(FileClose(left_open, &error));
  SetMemoryFiles(nullptr, 0);
  SetDataFolder("");
}

}  // namespace
