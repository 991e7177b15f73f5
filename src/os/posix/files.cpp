#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "os/files.h"

int OsOpenData(const std::string& path) {
  int descriptor;
  do {
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang here, before the
    // check below could refuse it.
    descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);  // a stop signal ends the program at the next retrace
  if (descriptor < 0) return -1;
  struct stat info {};
  // A folder passes, and reading it fails later; pipes and devices are refused with ESPIPE.
  const int problem = ::fstat(descriptor, &info) != 0                       ? errno
                      : S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) ? 0
                                                                        : ESPIPE;
  if (problem != 0) {
    ::close(descriptor);
    // Set after the close, which may change errno itself.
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
  // May be fewer bytes than asked for; 0 is the end of the file.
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
  // Device and inode together identify a file, so two hard links to it count as the same.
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
  // By lstat, a symbolic link that leads to the open file does not match it.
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
  // X_OK on a folder is the right to reach the names in it, needed for reading and writing alike.
  if (::access(path.c_str(), (writable ? W_OK : R_OK) | X_OK) != 0) return errno;
  return 0;
}

namespace {

std::string FolderOf(const std::string& path) {
  const size_t start = OsFileNameStart(path);
  return start == 0 ? "." : path.substr(0, start);
}

std::string DescriptorPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

// The lock that marks a part file as held. flock's lock belongs to the open file, which the children that
// inherit the descriptor share, and the system lets go of it when the last descriptor closes. Not waited for:
// whoever holds a new file already (another run's OsRemoveUnused for a moment, or anyone who opened it) makes
// the caller take another name.
bool Hold(int descriptor) { return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0; }

}  // namespace

int OsCreateVanishing(const std::string& path, bool /*for_children: they open it through /proc*/, bool* named) {
  *named = false;
  // The file is named at the end through /proc/self/fd (linkat), which needs /proc.
  if (::access("/proc/self/fd", X_OK) != 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const int descriptor = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    // A kernel that does not know O_TMPFILE takes it as opening the folder for writing.
    if (errno == EISDIR) errno = EOPNOTSUPP;
    return -1;
  }
  if (!Hold(descriptor)) {
    ::close(descriptor);
    errno = EEXIST;
    return -1;
  }
  return descriptor;
}

// linkat follows /proc's link to the open file (plain link() does not, and fails with EXDEV).
bool OsKeepPart(int descriptor, const std::string& path) {
  return ::linkat(AT_FDCWD, DescriptorPath(descriptor).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

int OsCreatePart(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) return -1;
  // Another run's OsRemoveUnused may have taken the file between its creation and the lock: then the name is
  // gone, or another file's, and the caller tries another.
  const bool held = Hold(descriptor);
  const bool named = OsNamesDescriptor(path, descriptor);
  if (held && named) return descriptor;
  if (named) ::unlink(path.c_str());
  ::close(descriptor);
  errno = EEXIST;
  return -1;
}

// Opened only when it is a regular file; for writing, as NFS takes flock's lock only on a file open for writing.
bool OsRemoveUnused(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const int descriptor = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool removed = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
                       ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && OsNamesDescriptor(path, descriptor) &&
                       ::unlink(path.c_str()) == 0;
  ::close(descriptor);
  return removed;
}

bool OsFolderNames(const std::string& folder, std::vector<std::string>* names) {
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!listing) return false;
  names->clear();
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  ::closedir(listing);
  return true;
}

int OsDuplicate(int descriptor) { return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0); }

bool OsReplace(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool OsPlaceNew(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE  // glibc's; the browser's C library has neither this rename nor screenshots to place
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;
#endif
  // A file system that cannot rename so (NFS): a second name, then the first one removed.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

bool OsRemove(const std::string& path) { return std::remove(path.c_str()) == 0; }

// On success the stream owns the descriptor: fclose closes it too.
std::FILE* OsWriteStream(int descriptor) { return fdopen(descriptor, "wb"); }

bool OsSameName(const std::string& a, const std::string& b) { return a == b; }

std::string OsOutputNameProblem(const std::string& /*path: Linux takes every name as it is*/) { return {}; }
