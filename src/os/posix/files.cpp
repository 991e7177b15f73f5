#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "os/files.h"

int OsOpenData(const std::string& path) {
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);  // a stop signal ends the program at the next retrace
  if (descriptor < 0) return -1;
  struct stat info {};
  const int problem = ::fstat(descriptor, &info) != 0                       ? errno
                      : S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) ? 0
                                                                        : ESPIPE;
  if (problem != 0) {
    ::close(descriptor);
    errno = problem;
    return -1;
  }
  return descriptor;
}

bool OsSeek(int descriptor, uint64_t position) {
  return ::lseek(descriptor, static_cast<off_t>(position), SEEK_SET) >= 0;
}

long long OsRead(int descriptor, void* bytes, size_t count) {
  ssize_t got;
  do {
    got = ::read(descriptor, bytes, count);
  } while (got < 0 && errno == EINTR);
  return got;
}

bool OsClose(int descriptor) { return ::close(descriptor) == 0; }

size_t OsFileNameStart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

bool OsFileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool OsIsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool OsIsStream(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode));
}

bool OsSameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool OsDescriptorSize(int descriptor, uint64_t* bytes) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return false;
  *bytes = static_cast<uint64_t>(info.st_size);
  return true;
}

bool OsNamesDescriptor(const std::string& path, int descriptor) {
  struct stat named {}, open {};
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(descriptor, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

bool OsFileSize(const std::string& path, uint64_t* bytes) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  *bytes = static_cast<uint64_t>(info.st_size);
  return true;
}

int OsFolderProblem(const std::string& path, bool writable) {
  struct stat folder {};
  if (::stat(path.c_str(), &folder) != 0) return errno;
  if (!S_ISDIR(folder.st_mode)) return ENOTDIR;
  if (::access(path.c_str(), (writable ? W_OK : R_OK) | X_OK) != 0) return errno;
  return 0;
}

int OsCreateNew(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool OsReplace(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool OsRemove(const std::string& path) { return std::remove(path.c_str()) == 0; }

std::FILE* OsWriteStream(int descriptor) { return fdopen(descriptor, "wb"); }

bool OsSameName(const std::string& a, const std::string& b) { return a == b; }

std::string OsOutputNameProblem(const std::string& /*path: Linux takes every name as it is*/) { return {}; }
