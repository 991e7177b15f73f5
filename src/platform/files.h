// The file service: open by name, position, read and close, each a separate request, failing with an error
// number (errno; 2 for a missing file) as DOS did.
#pragma once
#include <cstdint>
#include <string>

// Where data files are looked for: with --data only that folder; otherwise the current folder, and for a file
// that is not there the build's data folder beside the program (<build>/src/../data), then the install's
// (<prefix>/bin/../share/skyward). A file in none of them is named on standard error once, with the folders.
void SetDataFolder(const std::string& folder);  // empty: the default search; a missing file is told anew
std::string DataFilePath(const std::string& name);
// The same without the message: empty when the default search finds the file nowhere.
std::string FoundDataFilePath(const std::string& name);

// Data files that the program carries inside itself (a host with no files of its own, the libretro core): while
// set, every name is looked up among them only, as with --data. Empty: the folders again. The bytes must stay
// until the files are set again.
struct MemoryFile {
  const char* name;
  const uint8_t* bytes;
  uint32_t size;
};
void SetMemoryFiles(const MemoryFile* files, int count);

// Each returns false (or -1) and sets *error_number on failure.
int FileOpen(const std::string& name, int* error_number);
bool FileSeek(int handle, uint32_t position, int* error_number);
int32_t FileRead(int handle, void* destination, uint32_t bytes, int* error_number);  // bytes read; short is fine
bool FileClose(int handle, int* error_number);
// Closes every file still open, as DOS closed a program's files at its exit: the program's end and the machine's
// reset call it, so that a stop or a run-time error between a file's open and its close leaves nothing open.
void CloseAllFiles();
