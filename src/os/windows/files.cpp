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

// CREATE_NEW fails on any name that exists, a link included, so nothing is written through one.
int OsCreateNew(const std::string& path) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return -1;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) CloseHandle(file);
  return descriptor;
}

// The C library's rename does not replace an existing file on Windows; MoveFileExW does, in one step.
bool OsReplace(const std::string& from, const std::string& to) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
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
