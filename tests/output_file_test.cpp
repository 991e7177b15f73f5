// The hidden part files beside an output: new every time, in the target's folder, within the 255 bytes of a
// name whatever the target's length, and never cut inside a UTF-8 character.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/output_file.h"
#include "support/test_support.h"

namespace {

std::string Repeated(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

TEST(PartFile, FitsANameAndKeepsWholeCharacters) {
  const std::string dir = MakeTempDir();
  struct Case {
    std::string target_name, suffix;
  };
  const Case cases[] = {
      {"show.mp4", ".video.mp4"},
      {"show-12:30.mp4", ".s16"},
      {Repeated("x", 246) + ".mkv", ".video.mkv"},  // 250 bytes, as long as a name may be but for 5
      // "é" x 120 (two bytes each) and "€" x 83 (three bytes each): 233 and 227 bytes of room fall inside one.
      {Repeated("\xC3\xA9", 120) + ".webm", ".s16"},
      {Repeated("\xE2\x82\xAC", 83) + ".mp4", ".video.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target_name.size());
    std::string first, second;
    const int a = CreatePartFile(dir + "/" + c.target_name, c.suffix, &first);
    const int b = CreatePartFile(dir + "/" + c.target_name, c.suffix, &second);
    ASSERT_GE(a, 0) << std::strerror(errno);
    ASSERT_GE(b, 0) << std::strerror(errno);
    close(a);
    close(b);
    EXPECT_NE(first, second);
    const std::filesystem::path path(first);
    EXPECT_EQ(path.parent_path().string(), dir);
    const std::string name = path.filename().string();
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name[0], '.');
    EXPECT_EQ(name.compare(name.size() - c.suffix.size(), c.suffix.size(), c.suffix), 0) << name;
    // ".NAME.partial-XXXXXXXX": NAME is the target's name or its beginning, ending where a character starts.
    const std::string kept = name.substr(1, name.rfind(".partial-") - 1);
    EXPECT_EQ(c.target_name.compare(0, kept.size(), kept), 0) << name;
    if (kept.size() < c.target_name.size()) {
      EXPECT_NE(static_cast<unsigned char>(c.target_name[kept.size()]) & 0xC0, 0x80) << name;
    }
    struct stat info {};
    ASSERT_EQ(::lstat(first.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
