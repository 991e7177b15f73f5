#include "host/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "os/files.h"
#include "os/os.h"
#include "picture/png.h"

namespace {

constexpr size_t kNameMax = 255;  // bytes in one name, as on every Linux file system
constexpr const char kMarker[] = ".partial-";
constexpr size_t kMarkerLength = sizeof kMarker - 1;
constexpr size_t kRandomCharacters = 8;
constexpr const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kAttempts = 100;

bool InAlphabet(char c) { return c != '\0' && std::strchr(kAlphabet, c) != nullptr; }

// The part of the target's name that its hidden names carry: all of it, or its beginning up to a character's
// start, so that the hidden name fits the 255 bytes a name may have. False (ENAMETOOLONG) when the suffix
// alone leaves no room.
bool HiddenStem(const std::string& name, const std::string& suffix, std::string* stem) {
  const size_t fixed = 1 + kMarkerLength + kRandomCharacters + suffix.size();
  if (fixed > kNameMax) {
    errno = ENAMETOOLONG;
    return false;
  }
  *stem = name;
  if (stem->size() > kNameMax - fixed) {
    size_t cut = kNameMax - fixed;
    // Not inside a UTF-8 character: back to the byte that starts one.
    while (cut > 0 && (static_cast<unsigned char>((*stem)[cut]) & 0xC0) == 0x80) --cut;
    stem->resize(cut);
  }
  return true;
}

// Removes, in folder, the hidden names ".NAME.partial-XXXXXXXX" + SUFFIX for which is_part(NAME, SUFFIX) holds
// and whose files no running program holds.
void RemoveLeft(const std::string& folder, const std::function<bool(const std::string&, const std::string&)>& is_part) {
  std::vector<std::string> names;
  if (!OsFolderNames(folder, &names)) return;
  for (const std::string& name : names) {
    // The random characters hold no dot, so the last marker is the part file's own.
    const size_t marker = name.rfind(kMarker);
    if (name[0] != '.' || marker == std::string::npos || marker < 2 ||
        name.size() < marker + kMarkerLength + kRandomCharacters)
      continue;
    const size_t random = marker + kMarkerLength;
    bool random_ok = true;
    for (size_t i = random; i < random + kRandomCharacters; ++i) random_ok = random_ok && InAlphabet(name[i]);
    if (random_ok && is_part(name.substr(1, marker - 1), name.substr(random + kRandomCharacters)))
      OsRemoveUnused(folder + name);
  }
}

}  // namespace

bool HiddenPartName(const std::string& target, const std::string& suffix, std::string* path) {
  // The folder's part as it is (a path of the C++ library would convert it from the system's code page).
  const size_t name_start = OsFileNameStart(target);
  std::string stem;
  if (!HiddenStem(target.substr(name_start), suffix, &stem)) return false;
  unsigned char random[kRandomCharacters];
  if (!OsRandomBytes(random, sizeof random)) return false;
  *path = target.substr(0, name_start) + "." + stem + kMarker;
  for (const unsigned char byte : random) *path += kAlphabet[byte % (sizeof kAlphabet - 1)];
  *path += suffix;
  return true;
}

bool PartFile::Create(const std::string& target, const std::string& suffix, bool for_children) {
  Discard();
  target_ = target;
  suffix_ = suffix;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string path;
    if (!HiddenPartName(target, suffix, &path)) return false;
    bool named = false;
    descriptor_ = OsCreateVanishing(path, for_children, &named);
    vanishing_ = descriptor_ >= 0;
    if (descriptor_ < 0 && errno == EOPNOTSUPP) descriptor_ = OsCreatePart(path);
    if (descriptor_ >= 0) {
      if (!vanishing_ || named) name_ = path;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;  // errno is EEXIST
}

std::FILE* PartFile::Stream() {
  const int duplicate = OsDuplicate(descriptor_);
  std::FILE* stream = duplicate >= 0 ? OsWriteStream(duplicate) : nullptr;
  if (!stream && duplicate >= 0) {
    const int error = errno;
    OsClose(duplicate);
    errno = error;
  }
  return stream;
}

bool PartFile::StillNamed() const { return name_.empty() || OsNamesDescriptor(name_, descriptor_); }

bool PartFile::KeepUnderHiddenName() {
  if (!vanishing_) return true;
  if (!name_.empty()) {  // created under its name
    if (!OsKeepPart(descriptor_, name_)) return false;
    vanishing_ = false;
    return true;
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string path;
    if (!HiddenPartName(target_, suffix_, &path)) return false;
    if (OsKeepPart(descriptor_, path)) {
      name_ = path;
      vanishing_ = false;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool PartFile::Replace() {
  bool placed;
  if (vanishing_ && name_.empty()) {
    // Straight to a free target: there is no moment at which the file has another name.
    placed = OsKeepPart(descriptor_, target_);
    if (!placed && errno == EEXIST) placed = KeepUnderHiddenName() && OsReplace(name_, target_);
  } else {
    placed = KeepUnderHiddenName() && OsReplace(name_, target_);
  }
  const int error = errno;
  if (placed) name_.clear();  // now the target
  Discard();
  errno = error;
  return placed;
}

bool PartFile::PlaceNew(const std::string& path) {
  const bool placed = vanishing_ && name_.empty() ? OsKeepPart(descriptor_, path)
                                                  : KeepUnderHiddenName() && OsPlaceNew(name_, path);
  const int error = errno;
  if (placed) {
    vanishing_ = false;
    name_.clear();  // now path
  }
  if (placed || error != EEXIST) Discard();
  errno = error;
  return placed;
}

void PartFile::Discard() {
  // Removed while still held, so that no other run takes the name meanwhile.
  if (!name_.empty() && !vanishing_) OsRemove(name_);
  if (descriptor_ >= 0) OsClose(descriptor_);
  descriptor_ = -1;
  name_.clear();
  vanishing_ = false;
}

void RemoveLeftPartFiles(const std::string& target, const std::vector<std::string>& suffixes) {
  const size_t name_start = OsFileNameStart(target);
  const std::string name = target.substr(name_start);
  RemoveLeft(target.substr(0, name_start), [&](const std::string& stem, const std::string& suffix) {
    std::string own;
    for (const std::string& one : suffixes)
      if (one == suffix && HiddenStem(name, suffix, &own) && OsSameName(stem, own)) return true;
    return false;
  });
}

void RemoveLeftPartFiles(const std::string& folder, bool (*is_target)(const std::string& name)) {
  // The folder's part of a path of a file in it.
  const std::string prefix = OsFileNameStart(folder + "x") == folder.size() ? folder : folder + "/";
  RemoveLeft(prefix, [&](const std::string& stem, const std::string& suffix) {
    return suffix.empty() && is_target(stem);
  });
}

bool WritePng(PartFile& part, const std::function<bool(std::FILE*, PngFailure*)>& encode, const std::string& path,
              std::string* error) {
  std::FILE* file = part.Stream();
  if (!file) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  PngFailure failure;
  bool ok = encode(file, &failure);
  if (ok && std::fflush(file) != 0) {
    ok = false;
    failure.error_number = errno;
  }
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    failure.error_number = errno;
  }
  if (!ok)
    *error = "cannot write " + path + ": " +
             (failure.error_number != 0 ? std::strerror(failure.error_number)
              : failure.text.empty()    ? "out of memory"
                                        : failure.text.c_str());
  return ok;
}

bool WriteFramePng(const std::string& path, const FrameRecord& frame, std::string* error) {
  PartFile part;
  if (!part.Create(path, "")) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const auto encode = [&](std::FILE* file, PngFailure* failure) { return EncodeFramePng(file, frame, failure); };
  if (!WritePng(part, encode, path, error)) return false;
  if (part.Replace()) return true;
  *error = "cannot write " + path + ": " + std::strerror(errno);
  return false;
}
