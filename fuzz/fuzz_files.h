// What both fuzz targets need: a folder of their own for the files they write, and a whole-file write.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// A new folder in memory (/dev/shm) when there is one, else in the temporary folder.
inline std::string MakeFuzzFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : tmp ? tmp : "/tmp") +
                        "/skyward-fuzz-XXXXXX";
  if (!::mkdtemp(pattern.data())) std::abort();
  return pattern;
}

inline void WriteFuzzFile(const std::string& path, const uint8_t* bytes, size_t size) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) std::abort();
  while (size > 0) {
    const ssize_t written = ::write(file, bytes, size);
    if (written <= 0) std::abort();
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  ::close(file);
}
