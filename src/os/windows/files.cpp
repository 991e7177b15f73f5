#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "os/files.h"
#include "os/windows/wide.h"

// Every descriptor is opened with _O_BINARY: in text mode the C library would end a read at the first byte 26
// (a module holds many) and turn each CR LF into LF.
int OsOpenData(const std::string& path) {
  const int descriptor = _wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (descriptor < 0) return -1;
  struct _stat64 info {};
  const int problem = _fstat64(descriptor, &info) != 0 ? errno : (info.st_mode & _S_IFMT) == _S_IFREG ? 0 : ESPIPE;
  if (problem != 0) {
    _close(descriptor);
    errno = problem;
    return -1;
  }
  return descriptor;
}

bool OsSeek(int descriptor, uint64_t position) {
  return _lseeki64(descriptor, static_cast<__int64>(position), SEEK_SET) >= 0;
}

long long OsRead(int descriptor, void* bytes, size_t count) {
  const unsigned part = count > 0x40000000 ? 0x40000000u : static_cast<unsigned>(count);
  return _read(descriptor, bytes, part);
}

bool OsClose(int descriptor) { return _close(descriptor) == 0; }

// Both slashes separate folders, and a drive's colon ends one ("C:name").
size_t OsFileNameStart(const std::string& path) {
  const size_t separator = path.find_last_of("/\\:");
  return separator == std::string::npos ? 0 : separator + 1;
}

bool OsFileExists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool OsIsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// The file at path opened for its attributes alone (a link itself with own_name), or INVALID_HANDLE_VALUE.
HANDLE OpenForAttributes(const std::string& path, bool own_name) {
  return CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (own_name ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                     nullptr);
}

bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace

// A console, the NUL device or a pipe: whatever is no file on a disk.
bool OsIsStream(const std::string& path) {
  const HANDLE file = OpenForAttributes(path, true);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool stream = GetFileType(file) != FILE_TYPE_DISK;
  CloseHandle(file);
  return stream;
}

bool OsSameFile(const std::string& a, const std::string& b) {
  const HANDLE first = OpenForAttributes(a, false), second = OpenForAttributes(b, false);
  const bool same = first != INVALID_HANDLE_VALUE && second != INVALID_HANDLE_VALUE && SameFile(first, second);
  if (first != INVALID_HANDLE_VALUE) CloseHandle(first);
  if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
  return same;
}

bool OsDescriptorSize(int descriptor, uint64_t* bytes) {
  struct _stat64 info {};
  if (_fstat64(descriptor, &info) != 0) return false;
  *bytes = static_cast<uint64_t>(info.st_size);
  return true;
}

bool OsNamesDescriptor(const std::string& path, int descriptor) {
  const HANDLE named = OpenForAttributes(path, true);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool same = SameFile(named, reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
  CloseHandle(named);
  return same;
}

bool OsFileSize(const std::string& path, uint64_t* bytes) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
    SetErrnoFromLastError();
    return false;
  }
  *bytes = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return true;
}

// A folder's read-only attribute means nothing for the files in it: a folder that cannot be written is found
// when the first file is created there.
int OsFolderProblem(const std::string& path, bool /*writable*/) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    SetErrnoFromLastError();
    return errno;
  }
  return attributes & FILE_ATTRIBUTE_DIRECTORY ? 0 : ENOTDIR;
}

namespace {

// The byte that a part file's holder locks: far beyond any file's end, so that the lock (which Windows enforces
// on reads and writes) never stands in the way of a write, ffmpeg.exe's included. The system lets go of it when
// the handle closes, also when the program is killed.
OVERLAPPED HeldByte() {
  OVERLAPPED place{};
  place.Offset = 0xFFFFFFFE;
  place.OffsetHigh = 0x7FFFFFFF;
  return place;
}

bool SetDeleted(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition{deleted};
  if (SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) return true;
  SetErrnoFromLastError();
  return false;
}

// CREATE_NEW fails on any name that exists, a link included, so nothing is written through one. Every handle
// shares delete access, so that the file can be renamed while it is open; only a vanishing file's own handle
// has delete access (a handle with it would keep ffmpeg.exe, which shares none, from opening the file).
int CreateHeld(const std::string& path, bool vanishing) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE | (vanishing ? DELETE : 0),
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return -1;
  }
  // Deleted on close unless kept: a file deleted so can be kept again, unlike FILE_FLAG_DELETE_ON_CLOSE's. A
  // file system that deletes nothing so takes a named part file (EOPNOTSUPP).
  OVERLAPPED held = HeldByte();
  int error = 0;
  if (vanishing && !SetDeleted(file, true))
    error = EOPNOTSUPP;
  else if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &held))
    error = EEXIST;  // held already (another run's OsRemoveUnused for a moment, or anyone): another name
  const int descriptor = error == 0 ? _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY) : -1;
  if (descriptor < 0) {
    CloseHandle(file);
    DeleteFileW(Wide(path).c_str());
    errno = error != 0 ? error : EMFILE;
    return -1;
  }
  // Another run's OsRemoveUnused may have taken a named file between its creation and the lock.
  if (!vanishing && !OsNamesDescriptor(path, descriptor)) {
    _close(descriptor);
    errno = EEXIST;
    return -1;
  }
  return descriptor;
}

}  // namespace

int OsCreateVanishing(const std::string& path, bool for_children, bool* named) {
  *named = true;
  if (for_children) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return CreateHeld(path, true);
}

bool OsKeepPart(int descriptor, const std::string& /*path: its name from the start*/) {
  return SetDeleted(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), false);
}

int OsCreatePart(const std::string& path) { return CreateHeld(path, false); }

// A holder's lock, or a child's handle that shares no delete access, keeps the file.
bool OsRemoveUnused(const std::string& path) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  OVERLAPPED held = HeldByte();
  bool removed = GetFileInformationByHandle(file, &info) &&
                 !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
                 LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &held);
  if (removed) {
    held = HeldByte();
    UnlockFileEx(file, 0, 1, 0, &held);
    removed = SetDeleted(file, true);
  }
  CloseHandle(file);
  return removed;
}

bool OsFolderNames(const std::string& folder, std::vector<std::string>* names) {
  const std::string pattern = (folder.empty() ? std::string(".") : folder) + "\\*";
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(Wide(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return false;
  }
  names->clear();
  do {
    const std::string name = Utf8(found.cFileName);
    if (name != "." && name != "..") names->push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

int OsDuplicate(int descriptor) {
  HANDLE copy;
  if (!DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)),
                       GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    SetErrnoFromLastError();
    return -1;
  }
  const int duplicate = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_WRONLY | _O_BINARY);
  if (duplicate < 0) CloseHandle(copy);
  return duplicate;
}

// The C library's rename does not replace an existing file on Windows; MoveFileExW does, in one step.
bool OsReplace(const std::string& from, const std::string& to) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  SetErrnoFromLastError();
  return false;
}

bool OsPlaceNew(const std::string& from, const std::string& to) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), 0)) return true;
  SetErrnoFromLastError();
  return false;
}

bool OsRemove(const std::string& path) {
  if (DeleteFileW(Wide(path).c_str())) return true;
  SetErrnoFromLastError();
  return false;
}

std::FILE* OsWriteStream(int descriptor) { return _fdopen(descriptor, "wb"); }

// NTFS and FAT compare names by their letters' capitals.
bool OsSameName(const std::string& a, const std::string& b) {
  const std::wstring first = Wide(a), second = Wide(b);
  return CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                              static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

// Windows gives the names of its devices to the devices, in every folder and with any extension ("nul.txt" is
// NUL), and cuts the dots and blanks off a name's end: an output of such a name would go elsewhere than named,
// or nowhere.
std::string OsOutputNameProblem(const std::string& path) {
  static const char* const kDevices[] = {
      "CON",  "PRN",  "AUX",  "NUL",  "CONIN$", "CONOUT$", "COM0", "COM1", "COM2", "COM3", "COM4", "COM5",
      "COM6", "COM7", "COM8", "COM9", "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3", "LPT0", "LPT1", "LPT2", "LPT3",
      "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3"};
  // The names between separators, past a drive's "C:" and the "\\?\" or "\\.\" of a device path.
  for (size_t begin = 0; begin <= path.size();) {
    size_t end = path.find_first_of("/\\", begin);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(begin, end - begin);
    begin = end + 1;
    if (name.empty() || name == "." || name == ".." || name == "?" || (name.size() == 2 && name[1] == ':'))
      continue;
    if (name.back() == '.' || name.back() == ' ')
      return "on Windows the name \"" + name + "\" loses the dot or blank at its end";
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (const char* device : kDevices)
      if (OsSameName(stem, device))
        return "on Windows \"" + name + "\" is the device " + device + ", not a file";
  }
  return {};
}
