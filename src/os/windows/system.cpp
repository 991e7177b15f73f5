/*
 * Answers questions about the running process and its machine through Win32 calls, and hands out
 * random bytes and memory pages. Most functions stand alone and keep nothing between calls. The
 * exception is processor time: CountChildTime adds a child's to a running total, which
 * OsResourceUsage reports beside this process's own.
 */
#include <io.h>
#include <windows.h>
#include <bcrypt.h>
#include <psapi.h>

#include <bit>
#include <cerrno>

#include "os/os.h"
#include "os/windows/wide.h"

std::string OsProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A cut path returns the buffer's whole size, so only a smaller length is complete.
    if (length < path.size()) {
      path.resize(length);
      return Utf8(path.c_str());
    }
    path.resize(path.size() * 2);  // cut short: a longer path than MAX_PATH
  }
}

bool OsRandomBytes(void* bytes, size_t count) {
  if (BCryptGenRandom(nullptr, static_cast<PUCHAR>(bytes), static_cast<ULONG>(count),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0)
    return true;
  // BCrypt returns its status instead of setting errno, so callers get one here.
  errno = EIO;
  return false;
}

OsLocalTime OsNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Milliseconds become hundredths, rounded down: 987 gives 98.
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

namespace {
double Seconds(const FILETIME& time) {  // in 100 ns
  return static_cast<double>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) / 1e7;
}
}  // namespace

// The children's time, added by os/windows/child.cpp as each one ends.
double ended_children_cpu_s = 0;

// The handle must still be open; a failed query leaves the total as it was.
void CountChildTime(HANDLE process) {
  FILETIME created, ended, kernel, user;
  if (GetProcessTimes(process, &created, &ended, &kernel, &user))
    ended_children_cpu_s += Seconds(kernel) + Seconds(user);
}

OsUsage OsResourceUsage() {
  FILETIME created, ended, kernel, user;
  double cpu_s = 0;
  if (GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) cpu_s = Seconds(kernel) + Seconds(user);
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  return {cpu_s, ended_children_cpu_s, static_cast<double>(memory.PeakWorkingSetSize) / (1024 * 1024)};
}

int OsProcessorCount() {
  DWORD_PTR process_mask = 0, system_mask = 0;
  // Counts the processors this process may run on, not the machine's: a mask of 0x0F gives 4. The
  // mask is 0 when its threads span processor groups.
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) || process_mask == 0) return 1;
  return std::popcount(static_cast<uint64_t>(process_mask));
}

// A console, not a file or pipe (nor the NUL device, which _isatty takes for a terminal).
OsWindowSystem OsFindWindowSystem() { return OsWindowSystem::Native; }

bool OsIsTerminal(int descriptor) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

size_t OsPageBytes() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

void* OsAllocatePages(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE); }

void OsFreePages(void* pages) {
  // MEM_RELEASE demands size 0 and the very address VirtualAlloc returned.
  if (pages) VirtualFree(pages, 0, MEM_RELEASE);
}
