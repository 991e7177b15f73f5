#include "host/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os/files.h"
#include "os/os.h"

namespace {

constexpr size_t kNameMax = 255;  // bytes in one name, as on every Linux file system
constexpr const char kMarker[] = ".partial-";
constexpr size_t kRandomCharacters = 8;
constexpr const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kAttempts = 100;

}  // namespace

int CreatePartFile(const std::string& target, const std::string& suffix, std::string* path) {
  // The folder's part as it is (a path of the C++ library would convert it from the system's code page).
  const size_t name_start = OsFileNameStart(target);
  const std::string folder = target.substr(0, name_start);
  std::string name = target.substr(name_start);
  const size_t fixed = 1 + (sizeof kMarker - 1) + kRandomCharacters + suffix.size();
  if (fixed > kNameMax) {
    errno = ENAMETOOLONG;
    return -1;
  }
  if (name.size() > kNameMax - fixed) {
    size_t cut = kNameMax - fixed;
    // Not inside a UTF-8 character: back to the byte that starts one.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    unsigned char random[kRandomCharacters];
    if (!OsRandomBytes(random, sizeof random)) return -1;
    std::string hidden = "." + name + kMarker;
    for (const unsigned char byte : random) hidden += kAlphabet[byte % (sizeof kAlphabet - 1)];
    hidden += suffix;
    *path = folder + hidden;
    const int descriptor = OsCreateNew(*path);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;  // errno is EEXIST
}

bool WritePngFile(const std::string& path, const std::function<bool(std::FILE*, PngFailure*)>& encode,
                  std::string* error) {
  std::string part;
  const int descriptor = CreatePartFile(path, "", &part);
  std::FILE* file = descriptor >= 0 ? OsWriteStream(descriptor) : nullptr;
  if (!file) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    if (descriptor >= 0) {
      OsClose(descriptor);
      OsRemove(part);
    }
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
  if (ok && !OsReplace(part, path)) {
    ok = false;
    failure.error_number = errno;
  }
  if (!ok) {
    OsRemove(part);
    *error = "cannot write " + path + ": " +
             (failure.error_number != 0 ? std::strerror(failure.error_number)
              : failure.text.empty()    ? "out of memory"
                                        : failure.text.c_str());
  }
  return ok;
}

bool WriteFramePng(const std::string& path, const FrameRecord& frame, std::string* error) {
  return WritePngFile(
      path, [&](std::FILE* file, PngFailure* failure) { return EncodeFramePng(file, frame, failure); }, error);
}
