// The operating system under the show and its hosts, one implementation a system, chosen at link time
// (os/CMakeLists.txt): os/posix for Linux and the browser's C library (with os/web for the browser's error
// numbers), os/windows for Windows. Nothing above this folder includes the system's own headers.
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

// The error number of a failed file request as Linux numbers it, which for the file errors is the DOS error
// number too (2 for a missing file).
int OsErrorNumber(int error_number);
// The system's words for an error number as OsErrorNumber gives it ("No such file or directory" for 2).
std::string OsErrorText(int error_number);

// The system's monotonic clock in nanoseconds, for the hosts that keep the virtual clock in step with real time.
int64_t OsMonotonicNs();
// Sleeps until the monotonic clock reaches due_ns, or until a stop signal comes (StopSignal).
void OsSleepUntilNs(int64_t due_ns);

// A stop signal (SIGINT, SIGTERM, SIGHUP and every other signal that would end the program, but the faults of
// the program itself) sets this; the hosts end the program at the next retrace, and every wait of the program
// looks at it (exit code 128 + signal).
extern volatile std::sig_atomic_t StopSignal;
void InstallStopSignals();
// exit_code, or 128 + the stop signal when one came.
int StopExitCode(int exit_code);
// A write into a pipe whose reader has gone, or past the file size limit, raises SIGPIPE or SIGXFSZ in the
// writing thread, which ends a process that has not caught them: the libretro core's frontend, whose signals a
// library must leave as they are. While one of these lives, the thread's writes fail with EPIPE or EFBIG
// instead, and a signal that they raised is taken before the thread gets the two signals again (one that was
// pending already stays pending, and one that another process sent meanwhile is raised again). The writer
// reports the failure.
class OsWriteSignalsHeld {
 public:
  OsWriteSignalsHeld();
  ~OsWriteSignalsHeld();
  OsWriteSignalsHeld(const OsWriteSignalsHeld&) = delete;
  OsWriteSignalsHeld& operator=(const OsWriteSignalsHeld&) = delete;

 private:
  unsigned taken_ = 0;    // one bit a signal: not pending at the start, so pending at the end means raised here
  unsigned blocked_ = 0;  // blocked here, unblocked at the end
};
// Opens /dev/null onto standard input, output or error when the program was started with it closed, so that no
// file the program opens later takes its number (and the start screen's text with it).
void OpenStandardDescriptors();

// The program's own file as the system names it, or "" when it cannot tell.
std::string OsProgramPath();
// count random bytes from the system. False with errno set.
bool OsRandomBytes(void* bytes, size_t count);

// The local time of day and date, to the hundredth of a second.
struct OsLocalTime {
  int year, month, day;  // month and day from 1
  int hour, minute, second, hundredths;
};
OsLocalTime OsNow();

// The program's use of the machine so far, for --stats: processor time of its own and of its ended children,
// in seconds, and the most memory it held at once, in MB.
struct OsUsage {
  double cpu_s, children_cpu_s, peak_mb;
};
OsUsage OsResourceUsage();
// The processors this process may run on (1 when the system cannot tell).
int OsProcessorCount();
// The window system that a window of the program would open on: none (nothing to talk to), an X server or a
// Wayland compositor that the environment names, or the system's own (Windows has one always).
enum class OsWindowSystem { None, X11, Wayland, Native };
OsWindowSystem OsFindWindowSystem();
// Whether the descriptor (2: standard error) is a terminal.
bool OsIsTerminal(int descriptor);
// The size of a memory page, and memory in whole pages (bytes a multiple of it), or nullptr.
size_t OsPageBytes();
void* OsAllocatePages(size_t bytes);
void OsFreePages(void* pages);
