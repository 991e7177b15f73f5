#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "os/files.h"
#include "os/os.h"

namespace {

std::string data_folder;  // --data
bool told_folders = false;  // a file was missing from every folder, and standard error was told so

// The memory files and their open handles, numbered far above any descriptor of the system.
const MemoryFile* memory_files = nullptr;
int memory_file_count = 0;
constexpr int kMemoryHandleBase = 1 << 30;
struct OpenMemoryFile {
  const MemoryFile* file = nullptr;  // nullptr: free
  uint32_t position = 0;
};
std::vector<OpenMemoryFile> memory_handles;
// The system's descriptors of the data files open now, which the program's end closes.
std::vector<int> open_descriptors;

OpenMemoryFile* MemoryHandle(int handle) {
  const size_t slot = static_cast<size_t>(handle - kMemoryHandleBase);
  if (handle < kMemoryHandleBase || slot >= memory_handles.size() || !memory_handles[slot].file) return nullptr;
  return &memory_handles[slot];
}

int OpenMemory(const std::string& name, int* error_number) {
  for (int i = 0; i < memory_file_count; ++i) {
    if (name != memory_files[i].name) continue;
    size_t slot = 0;
    while (slot < memory_handles.size() && memory_handles[slot].file) ++slot;
    if (slot == memory_handles.size()) memory_handles.emplace_back();
    memory_handles[slot] = {&memory_files[i], 0};
    return kMemoryHandleBase + static_cast<int>(slot);
  }
  *error_number = OsErrorNumber(ENOENT);
  return -1;
}

// The folders of the default search after the current one, both relative to the program's own folder: the
// build puts the program in <build>/src and the data files in <build>/data, an install puts them in
// <prefix>/bin and <prefix>/share/skyward. So an install works wherever its tree is moved.
std::vector<std::string> FoldersBesideProgram() {
  const std::string exe = OsProgramPath();
  if (exe.empty()) return {};
  const std::filesystem::path program(exe);
  const std::filesystem::path folder = program.parent_path();
  return {(folder / "../data").lexically_normal().string(),
          (folder / SKYWARD_INSTALL_DATA_DIR).lexically_normal().string()};
}

// One line on standard error when a file is in none of the folders, beside the run-time error on the screen.
void TellFoldersSearched(const std::string& name, const std::vector<std::string>& folders) {
  if (told_folders) return;
  told_folders = true;
  std::string list = "the current folder";
  for (const std::string& folder : folders) list += ", " + folder;
  std::fprintf(stderr, "skyward: %s is in none of the folders searched (%s); --data DIR chooses the folder\n",
               name.c_str(), list.c_str());
}

}  // namespace

void SetDataFolder(const std::string& folder) {
  data_folder = folder;
  told_folders = false;
}

std::string FoundDataFilePath(const std::string& name) {
  if (!data_folder.empty()) return data_folder + "/" + name;
  if (OsFileExists(name)) return name;
  for (const std::string& folder : FoldersBesideProgram()) {
    const std::string path = folder + "/" + name;
    if (OsFileExists(path)) return path;
  }
  return {};
}

void SetMemoryFiles(const MemoryFile* files, int count) {
  memory_files = files;
  memory_file_count = count;
  memory_handles.clear();
}

std::string DataFilePath(const std::string& name) {
  const std::string path = FoundDataFilePath(name);
  if (!path.empty()) return path;
  TellFoldersSearched(name, FoldersBesideProgram());
  return name;  // not found anywhere: the open fails in the current folder
}

// A data file is opened without waiting and must be a regular file, or a folder, whose read fails as it did on
// DOS. Anything else (a FIFO, a socket, a device) fails as a file that cannot be positioned: ESPIPE.
int FileOpen(const std::string& name, int* error_number) {
  if (memory_file_count > 0) return OpenMemory(name, error_number);
  const int handle = OsOpenData(DataFilePath(name));
  if (handle < 0)
    *error_number = OsErrorNumber(errno);
  else
    open_descriptors.push_back(handle);
  return handle;
}

bool FileSeek(int handle, uint32_t position, int* error_number) {
  if (OpenMemoryFile* file = MemoryHandle(handle)) {
    file->position = position;  // past the end, as lseek allows: the read then gives nothing
    return true;
  }
  if (!OsSeek(handle, position)) {
    *error_number = OsErrorNumber(errno);
    return false;
  }
  return true;
}

int32_t FileRead(int handle, void* destination, uint32_t bytes, int* error_number) {
  if (OpenMemoryFile* file = MemoryHandle(handle)) {
    const uint32_t left = file->position < file->file->size ? file->file->size - file->position : 0;
    const uint32_t count = bytes < left ? bytes : left;
    std::memcpy(destination, file->file->bytes + file->position, count);
    file->position += count;
    return static_cast<int32_t>(count);
  }
  uint32_t done = 0;
  while (done < bytes) {
    const long long got = OsRead(handle, static_cast<char*>(destination) + done, bytes - done);
    if (got < 0) {
      *error_number = OsErrorNumber(errno);
      return -1;
    }
    if (got == 0) break;
    done += static_cast<uint32_t>(got);
  }
  return static_cast<int32_t>(done);
}

bool FileClose(int handle, int* error_number) {
  if (OpenMemoryFile* file = MemoryHandle(handle)) {
    file->file = nullptr;
    return true;
  }
  std::erase(open_descriptors, handle);  // a close that fails (EIO) frees the descriptor too
  if (!OsClose(handle)) {
    *error_number = OsErrorNumber(errno);
    return false;
  }
  return true;
}

void CloseAllFiles() {
  for (const int descriptor : open_descriptors) OsClose(descriptor);
  open_descriptors.clear();
  memory_handles.clear();
}
