// Files that the program writes beside their target and puts in its place only when they are complete, so a
// target is never a half-written file, and no name it writes to can be one that someone else planted (a link to
// another file) in a folder that others can write. Where the system can, such a file has no name until then
// (Windows: it is deleted on close until then), so a program that is killed leaves nothing. Elsewhere it is a
// hidden part file ".NAME.partial-XXXXXXXX" + suffix (NAME the target's name, XXXXXXXX random), held by a lock
// while its program lives, and the next run that writes that target removes the ones whose program has gone.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "display/frame_record.h"
#include "picture/png.h"

// A new hidden name beside target for its file with this suffix: ".NAME.partial-XXXXXXXX" + suffix, NAME
// shortened at a character's start so that the name fits the 255 bytes a name may have. False with errno set
// (ENAMETOOLONG when the suffix leaves no room).
bool HiddenPartName(const std::string& target, const std::string& suffix, std::string* path);

class PartFile {
 public:
  PartFile() = default;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() { Discard(); }

  // Creates the file that is to become target (suffix tells a target's several files apart). With for_children
  // child processes open it by OsChildFileName. False with errno set.
  bool Create(const std::string& target, const std::string& suffix, bool for_children = false);
  bool IsOpen() const { return descriptor_ >= 0; }
  // Open until Replace, PlaceNew or Discard.
  int descriptor() const { return descriptor_; }
  // Its hidden name in the folder, or "" while it has none.
  const std::string& name() const { return name_; }
  // For messages: what it is, with its name when it has one.
  std::string Describe(const std::string& what) const { return name_.empty() ? what : what + " " + name_; }
  // A stream that writes to the file through a descriptor of its own, to be closed (fclose) before Replace; nullptr
  // with errno set.
  std::FILE* Stream();
  // Whether the file still has the name that it was made under: nobody can have put another file there.
  bool StillNamed() const;
  // Puts the complete file in the place of its target in one step, replacing what is there (a link is replaced,
  // never followed), and closes it. False with errno set, the file removed.
  bool Replace();
  // Gives the complete file the name path only where no file has that name, and closes it. False with errno set:
  // with EEXIST the file stays for another name, else it is removed.
  bool PlaceNew(const std::string& path);
  // Closes the file and removes it.
  void Discard();

 private:
  // Keeps a vanishing file under a hidden name of its own, for a rename.
  bool KeepUnderHiddenName();
  std::string target_, suffix_;
  std::string name_;
  int descriptor_ = -1;
  bool vanishing_ = false;  // gone with the program unless kept
};

// Removes the part files that ended programs (killed, or on a file system without vanishing files) left beside
// target: hidden names of target with one of the suffixes, regular files that no running program holds.
void RemoveLeftPartFiles(const std::string& target, const std::vector<std::string>& suffixes);
// The same for the targets of a kind in folder ("" the current one), which is_target tells by their names (the
// frame dumps, the screenshots); their part files have no suffix.
void RemoveLeftPartFiles(const std::string& folder, bool (*is_target)(const std::string& name));

// A PNG that encode writes into the part file, which is left open for its target. False with a message that
// names path.
bool WritePng(PartFile& part, const std::function<bool(std::FILE*, PngFailure*)>& encode, const std::string& path,
              std::string* error);
// The frame's own picture as a PNG at path (EncodeFramePng: indexed with the DAC for graphics, RGB for the text
// screen): written into a part file that replaces path only when it is complete. False with a message.
bool WriteFramePng(const std::string& path, const FrameRecord& frame, std::string* error);
