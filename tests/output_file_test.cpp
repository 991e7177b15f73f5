// The files beside an output: nothing in the folder while they are written, the target in its place in one step
// when complete; hidden part names new every time, within the 255 bytes of a name whatever the target's length,
// never cut inside a UTF-8 character; and part files that ended runs left removed, but no other file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "host/frame_log.h"
#include "host/output_file.h"
#include "support/test_support.h"

namespace {

std::string Repeated(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(PartFile, HiddenNamesFitANameAndKeepWholeCharacters) {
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
    ASSERT_TRUE(HiddenPartName("dir/" + c.target_name, c.suffix, &first)) << std::strerror(errno);
    ASSERT_TRUE(HiddenPartName("dir/" + c.target_name, c.suffix, &second)) << std::strerror(errno);
    EXPECT_NE(first, second);
    const std::filesystem::path path(first);
    EXPECT_EQ(path.parent_path().string(), "dir");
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
  }
}

// While the file is written the folder shows nothing new; Replace puts it in the target's place whatever is
// there (a file, a link, which is replaced and not followed), or fails on a folder and leaves nothing; Discard
// leaves nothing.
TEST(PartFile, NothingInTheFolderUntilItIsInPlace) {
  struct Case {
    const char* what;
    std::function<void(const std::string& target)> before;
    bool replace, placed;
  };
  const Case cases[] = {
      {"no target", [](const std::string&) {}, true, true},
      {"an older file", [](const std::string& t) { std::ofstream(t) << "older"; }, true, true},
      {"a link", [](const std::string& t) { ASSERT_EQ(symlink("victim", t.c_str()), 0); }, true, true},
      {"a folder", [](const std::string& t) { std::filesystem::create_directory(t); }, true, false},
      {"discarded", [](const std::string& t) { std::ofstream(t) << "older"; }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = MakeTempDir();
    std::ofstream(dir + "/victim") << "someone else's";
    const std::string target = dir + "/out.log";
    c.before(target);
    const std::set<std::string> before = Names(dir);
    PartFile part;
    ASSERT_TRUE(part.Create(target, "")) << std::strerror(errno);
    EXPECT_EQ(Names(dir), before);
    std::FILE* stream = part.Stream();
    ASSERT_NE(stream, nullptr);
    std::fputs("new", stream);
    ASSERT_EQ(std::fclose(stream), 0);
    EXPECT_EQ(Names(dir), before);
    if (c.replace) {
      EXPECT_EQ(part.Replace(), c.placed) << std::strerror(errno);
    } else {
      part.Discard();
    }
    EXPECT_FALSE(part.IsOpen());
    std::set<std::string> after = before;
    if (c.placed) after.insert("out.log");
    EXPECT_EQ(Names(dir), after);
    struct stat info {};
    if (c.placed) {
      ASSERT_EQ(lstat(target.c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(ReadTextFile(target), "new");
    }
    EXPECT_EQ(ReadTextFile(dir + "/victim"), "someone else's");
    std::filesystem::remove_all(dir);
  }
}

// Of the names in a folder, only regular files with the exact hidden name of a part file of this run's target,
// that no program holds, are removed.
TEST(PartFile, LeftPartFilesOfEndedRunsAreRemovedAndNothingElse) {
  const std::string long_name = Repeated("x", 246) + ".mkv";
  std::string long_part;
  ASSERT_TRUE(HiddenPartName(long_name, ".video.mkv", &long_part));
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {".show.mp4.partial-AbCd0123.mp4", true},
      {".show.mp4.partial-AbCd0123.video.mp4", true},
      {".show.mp4.partial-AbCd0123.s16", true},
      {".show.mp4.partial-AbCd0123.chapters", true},
      {long_part, true},  // the shortened name of a long target
      {long_part.substr(0, 1) + long_part.substr(2), false},  // shortened otherwise than this program does
      {".show.mp4.partial-AbCd0123", false},                     // no suffix of the recording
      {".show.mp4.partial-AbCd0123.mp4.old", false},
      {".show.mp4.partial-AbCd012.mp4", false},   // seven random characters
      {".show.mp4.partial-AbCd01234.mp4", false}, // nine
      {".show.mp4.partial-AbC.0123.mp4", false},
      {"show.mp4.partial-AbCd0123.mp4", false},  // not hidden
      {".other.mp4.partial-AbCd0123.mp4", false},
      {".show.mp4", false},
      {"show.mp4", false},
  };
  const std::string dir = MakeTempDir();
  for (const Case& c : cases) std::ofstream(dir + "/" + c.name) << "x";
  // A part file that a running program holds, a link and a folder of the pattern's names, and the link's file.
  const std::string held = dir + "/.show.mp4.partial-HeLd0123.mp4";
  std::ofstream(held) << "x";
  const int holder = open(held.c_str(), O_RDONLY);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  std::ofstream(dir + "/victim") << "x";
  ASSERT_EQ(symlink("victim", (dir + "/.show.mp4.partial-LiNk0123.mp4").c_str()), 0);
  std::filesystem::create_directory(dir + "/.show.mp4.partial-FoLd0123.mp4");

  RemoveLeftPartFiles(dir + "/show.mp4", {".mp4", ".video.mp4", ".s16", ".chapters"});
  RemoveLeftPartFiles(dir + "/" + long_name, {".mkv", ".video.mkv", ".s16", ".chapters"});
  for (const Case& c : cases)
    EXPECT_EQ(std::filesystem::exists(dir + "/" + c.name), !c.removed) << c.name;
  for (const char* kept : {".show.mp4.partial-HeLd0123.mp4", ".show.mp4.partial-LiNk0123.mp4",
                           ".show.mp4.partial-FoLd0123.mp4", "victim"})
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + kept)) << kept;
  close(holder);
  RemoveLeftPartFiles(dir + "/show.mp4", {".mp4"});
  EXPECT_FALSE(std::filesystem::exists(held)) << "its holder has gone";
  std::filesystem::remove_all(dir);
}

// The dumper removes the left part files of dumps in its folder (six digits or more) and no other.
TEST(PartFile, TheDumperRemovesLeftPartFilesOfDumps) {
  const std::string dir = MakeTempDir();
  const std::pair<const char*, bool> cases[] = {
      {".frame-000012.png.partial-AbCd0123", true},
      {".frame-1234567.png.partial-AbCd0123", true},
      {".frame-00012.png.partial-AbCd0123", false},
      {".frame-000012.png.partial-AbCd0123.s16", false},
      {".frame-00001x.png.partial-AbCd0123", false},
      {".log.partial-AbCd0123", false},
  };
  for (const auto& [name, removed] : cases) std::ofstream(dir + "/" + name) << "x";
  const FrameDumper dumper({{1, 2}}, dir);
  for (const auto& [name, removed] : cases) EXPECT_EQ(std::filesystem::exists(dir + "/" + name), !removed) << name;
  std::filesystem::remove_all(dir);
}

// At the end a run names the listed retraces it never showed, in order and merged.
TEST(FrameDumps, ListedRetracesNeverShown) {
  struct Case {
    const char* list;
    uint64_t last_shown;
    const char* never_shown;
  };
  const Case cases[] = {
      {"99999999", 50, "99999999"},
      {"3,10-12", 50, ""},
      {"40-60", 50, "51-60"},
      {"99,70-80,81,60-75,200-300,250-260", 50, "60-81,99,200-300"},
      {"51", 50, "51"},
  };
  const std::string dir = MakeTempDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    ASSERT_TRUE(ParseFrameList(c.list, &ranges));
    FrameDumper dumper(ranges, dir);
    FrameRecord frame;
    std::string error;
    for (uint64_t retrace = 1; retrace <= c.last_shown; ++retrace) {
      frame.retrace = retrace;
      ASSERT_TRUE(dumper.OnRetrace(frame, &error)) << error;
    }
    EXPECT_EQ(dumper.NeverShown(), c.never_shown);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
