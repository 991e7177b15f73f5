// Files, the way the show and its hosts use them: data files read in place, output files created new and put in
// place in one rename. Descriptors are the C library's numbers, every file in binary mode. Paths are UTF-8.
// Failures return false or -1 with errno set.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Opens a file for reading without waiting (a FIFO in its place would block the open until a writer came).
// It must be a regular file or a folder (whose read then fails as on DOS); anything else fails with ESPIPE.
int OsOpenData(const std::string& path);
bool OsSeek(int descriptor, uint64_t position);
// Reads up to count bytes: how many came (0 at the end), or -1.
long long OsRead(int descriptor, void* bytes, size_t count);
bool OsClose(int descriptor);

// Where the file name in path begins, after its folder's part and the separator.
size_t OsFileNameStart(const std::string& path);
bool OsFileExists(const std::string& path);
bool OsIsFolder(const std::string& path);
// A FIFO or a character device at path (the name itself, not what a link there points to).
bool OsIsStream(const std::string& path);
// Whether the two paths, which both exist, name the same file.
bool OsSameFile(const std::string& a, const std::string& b);
bool OsFileSize(const std::string& path, uint64_t* bytes);
bool OsDescriptorSize(int descriptor, uint64_t* bytes);
// Whether the name path itself (not what a link there points to) is the file open at descriptor.
bool OsNamesDescriptor(const std::string& path, int descriptor);
// 0 when path is a folder the program can read (and search) or, with writable, also write; else the error
// number that says why not (ENOTDIR for a file that is no folder).
int OsFolderProblem(const std::string& path, bool writable);

// Part files: new files that become outputs once complete, never an existing file, never through a link, not
// inherited by child processes. A part file is held in use while this program has it open (a lock that the
// system lets go of when the program ends in any way, SIGKILL too), so that OsRemoveUnused leaves it.
//
// A vanishing part file is gone when the program ends before OsKeepPart, however it ends. On Linux it has no
// name until then (path gives its folder; *named is false); on Windows it is created at path and deleted when
// its last handle closes (*named is true). Where the file system cannot make one, or with for_children where a
// child process could not open it by OsChildFileName (ffmpeg.exe shares no delete access), it fails with
// EOPNOTSUPP. The descriptor, or -1.
int OsCreateVanishing(const std::string& path, bool for_children, bool* named);
// Keeps a vanishing part file from now on: one of no name gets path as its first name (EEXIST when path is
// taken), one created under a name keeps that name, which path is.
bool OsKeepPart(int descriptor, const std::string& path);
// A part file with a name at path from the start, for file systems without vanishing files. EEXIST when path
// is taken, or when another program's OsRemoveUnused removed it before it was held (then try another name).
int OsCreatePart(const std::string& path);
// Removes the part file at path when no running program holds it: a regular file only (never a link, nor what
// a link points to). Whether it was removed.
bool OsRemoveUnused(const std::string& path);
// The names in folder ("" the current one), without "." and "..".
bool OsFolderNames(const std::string& folder, std::vector<std::string>* names);
// A second descriptor of the same open file, not inherited by child processes; -1 on failure.
int OsDuplicate(int descriptor);

// Puts from in the place of to in one step, replacing a file that is there.
bool OsReplace(const std::string& from, const std::string& to);
// Gives from the name to only where no file has that name (EEXIST), in one step.
bool OsPlaceNew(const std::string& from, const std::string& to);
bool OsRemove(const std::string& path);
// A stream that writes to the descriptor (and closes it with fclose), or nullptr.
std::FILE* OsWriteStream(int descriptor);

// Whether two names of files in one folder name the same file, as the file system compares names (Windows:
// case-blind).
bool OsSameName(const std::string& a, const std::string& b);
// Why the system would not give an output the file name that path asks for (Windows: a device's name such as
// NUL or CON, with any extension, or a name ending in a dot or a blank), or "" when it would.
std::string OsOutputNameProblem(const std::string& path);
