#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <initializer_list>
#include <iterator>

#include "os/os.h"

volatile std::sig_atomic_t StopSignal = 0;

namespace {

void OnStopSignal(int signal_number, siginfo_t* info, void* /*context*/) {
  // A write into a pipe without reader or past the file size limit raises SIGPIPE or SIGXFSZ in the writer
  // itself; that write then fails with EPIPE or EFBIG, and the writer reports it. Sent by anyone else, they
  // are stop requests.
  if ((signal_number == SIGPIPE || signal_number == SIGXFSZ) && info->si_code == SI_USER &&
      info->si_pid == getpid())
    return;
  StopSignal = signal_number;
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_sigaction = OnStopSignal;
  action.sa_flags = SA_SIGINFO;  // no SA_RESTART: a blocking call returns with EINTR and sees the stop
  sigemptyset(&action.sa_mask);
  // SIGINT, SIGTERM and every other signal whose default action ends the process, but SIGKILL and SIGSTOP
  // (which cannot be caught) and the faults that the program's own errors raise (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
  // SIGTRAP, SIGABRT, SIGSYS), which keep their core dump. One that was ignored at the start stays ignored
  // (nohup ignores SIGHUP, a shell starts its background jobs with SIGINT and SIGQUIT ignored).
  auto catch_unless_ignored = [&action](int signal_number) {
    struct sigaction before {};
    sigaction(signal_number, nullptr, &before);
    if (before.sa_handler != SIG_IGN) sigaction(signal_number, &action, nullptr);
  };
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGSTKFLT,
                                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR})
    catch_unless_ignored(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    catch_unless_ignored(signal_number);
}

namespace {
constexpr int kWriteSignals[] = {SIGPIPE, SIGXFSZ};
}  // namespace

OsWriteSignalsHeld::OsWriteSignalsHeld() {
  sigset_t pending, block, before;
  sigpending(&pending);
  sigemptyset(&block);
  for (unsigned i = 0; i < std::size(kWriteSignals); ++i)
    if (!sigismember(&pending, kWriteSignals[i])) {
      taken_ |= 1u << i;
      sigaddset(&block, kWriteSignals[i]);
    }
  pthread_sigmask(SIG_BLOCK, &block, &before);
  for (unsigned i = 0; i < std::size(kWriteSignals); ++i)
    if ((taken_ >> i & 1) && !sigismember(&before, kWriteSignals[i])) blocked_ |= 1u << i;
}

OsWriteSignalsHeld::~OsWriteSignalsHeld() {
  const int saved_errno = errno;  // the writes' error stays for their caller
  sigset_t pending, unblock;
  sigpending(&pending);
  sigemptyset(&unblock);
  unsigned sent = 0;  // taken, but sent by another process: a stop request, raised again below
  for (unsigned i = 0; i < std::size(kWriteSignals); ++i) {
    const int signal_number = kWriteSignals[i];
    if ((taken_ >> i & 1) && sigismember(&pending, signal_number)) {
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, signal_number);
      const timespec now{0, 0};
      siginfo_t info{};
      int taken;
      while ((taken = sigtimedwait(&one, &info, &now)) < 0 && errno == EINTR) {
      }
      // A write raises its signal as the process itself would send it (see OnStopSignal).
      if (taken == signal_number && !(info.si_code == SI_USER && info.si_pid == getpid())) sent |= 1u << i;
    }
    if (blocked_ >> i & 1) sigaddset(&unblock, signal_number);
  }
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  for (unsigned i = 0; i < std::size(kWriteSignals); ++i)
    if (sent >> i & 1) raise(kWriteSignals[i]);  // to this thread
  errno = saved_errno;
}

int StopExitCode(int exit_code) { return StopSignal ? 128 + StopSignal : exit_code; }

void OpenStandardDescriptors() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor)
    if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF) {
      // The lowest free number is this one: 0 to descriptor - 1 are open.
      if (::open("/dev/null", O_RDWR) < 0) return;
    }
}
