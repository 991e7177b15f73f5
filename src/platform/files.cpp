#include "files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "os/files.h"
#include "os/os.h"

namespace {

std::string data_folder;  // --data
bool told_folders = false;  // a file was missing from every folder, and standard error was told so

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

std::string DataFilePath(const std::string& name) {
  const std::string path = FoundDataFilePath(name);
  if (!path.empty()) return path;
  TellFoldersSearched(name, FoldersBesideProgram());
  return name;  // not found anywhere: the open fails in the current folder
}

// A data file is opened without waiting and must be a regular file, or a folder, whose read fails as it did on
// DOS. Anything else (a FIFO, a socket, a device) fails as a file that cannot be positioned: ESPIPE.
int FileOpen(const std::string& name, int* error_number) {
  const int handle = OsOpenData(DataFilePath(name));
  if (handle < 0) *error_number = OsErrorNumber(errno);
  return handle;
}

bool FileSeek(int handle, uint32_t position, int* error_number) {
  if (!OsSeek(handle, position)) {
    *error_number = OsErrorNumber(errno);
    return false;
  }
  return true;
}

int32_t FileRead(int handle, void* destination, uint32_t bytes, int* error_number) {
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
  if (!OsClose(handle)) {
    *error_number = OsErrorNumber(errno);
    return false;
  }
  return true;
}
