#include "files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string data_folder;  // --data

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The build puts the program in <build>/src and the data files in <build>/data.
std::string BuildDataFolder() {
  char exe[4096];
  const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return {};
  std::string folder(exe, static_cast<size_t>(length));
  folder.resize(folder.find_last_of('/') + 1);
  return folder + "../data";
}

}  // namespace

void SetDataFolder(const std::string& folder) { data_folder = folder; }

std::string DataFilePath(const std::string& name) {
  if (!data_folder.empty()) return data_folder + "/" + name;
  if (Exists(name)) return name;
  for (const std::string& folder : {BuildDataFolder(), std::string(SKYWARD_INSTALL_DATA_DIR)}) {
    const std::string path = folder + "/" + name;
    if (Exists(path)) return path;
  }
  return name;  // not found anywhere: the open fails in the current folder
}

int FileOpen(const std::string& name, int* error_number) {
  const int handle = ::open(DataFilePath(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) *error_number = errno;
  return handle;
}

bool FileSeek(int handle, uint32_t position, int* error_number) {
  if (::lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0) {
    *error_number = errno;
    return false;
  }
  return true;
}

int32_t FileRead(int handle, void* destination, uint32_t bytes, int* error_number) {
  uint32_t done = 0;
  while (done < bytes) {
    const ssize_t got = ::read(handle, static_cast<char*>(destination) + done, bytes - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      *error_number = errno;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<uint32_t>(got);
  }
  return static_cast<int32_t>(done);
}

bool FileClose(int handle, int* error_number) {
  if (::close(handle) != 0) {
    *error_number = errno;
    return false;
  }
  return true;
}
