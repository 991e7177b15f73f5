/*
 * Answers the program's questions to the system about its own path, the time, processor use, the
 * display and memory pages, with nothing kept between calls. Failures come back as plain values:
 * an empty path, false, one processor or a null block. Pages from OsAllocatePages go back through
 * OsFreePages.
 */
#include <sched.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "os/os.h"

std::string OsProgramPath() {
  char path[4096];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

bool OsRandomBytes(void* bytes, size_t count) {
  // getentropy rather than getrandom: the browser build's C library has only the former. At most 256 bytes a call.
  for (size_t done = 0; done < count; done += 256) {
    // A request for 600 bytes is filled as 256, 256 and 88.
    const size_t part = count - done < 256 ? count - done : 256;
    if (getentropy(static_cast<char*>(bytes) + done, part) != 0) return false;
  }
  return true;
}

OsLocalTime OsNow() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  // tm counts years from 1900 and months from 0; 987654 microseconds become 98 hundredths.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     static_cast<int>(now.tv_usec / 10000)};
}

OsUsage OsResourceUsage() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  // Covers only children that have ended and been waited for.
  getrusage(RUSAGE_CHILDREN, &children);
  auto seconds = [](const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  return {seconds(self), seconds(children), static_cast<double>(self.ru_maxrss) / 1024};  // ru_maxrss in KB
}

int OsProcessorCount() {
#ifdef CPU_COUNT
  cpu_set_t cpus;
  // Counts the processors this process may run on, which can be fewer than the machine has.
  return sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
#else
  return 1;  // the browser's C library: one thread
#endif
}

OsWindowSystem OsFindWindowSystem() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  // Asked first, since a Wayland session with XWayland sets DISPLAY too.
  if (set("WAYLAND_DISPLAY")) return OsWindowSystem::Wayland;
  return set("DISPLAY") ? OsWindowSystem::X11 : OsWindowSystem::None;
}

bool OsIsTerminal(int descriptor) { return isatty(descriptor) == 1; }

size_t OsPageBytes() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

void* OsAllocatePages(size_t bytes) { return std::aligned_alloc(OsPageBytes(), bytes); }

void OsFreePages(void* pages) { std::free(pages); }
