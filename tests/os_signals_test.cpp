// The OS seam's hold of the write signals: a write inside it that raises SIGPIPE fails without the signal, a
// signal that was pending before stays pending, and one that another process sends meanwhile comes once the hold
// ends. Each in a child process with the signals' default dispositions, which a signal would end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "os/os.h"

namespace {

// How the child that ran body ended: its exit code, or 128 + the signal that ended it.
int InChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

bool Pending(int signal_number) {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, signal_number);
}

TEST(WriteSignalsHeld, AWriteFailsWithoutItsSignalAndOthersSignalsStay) {
  struct Case {
    const char* name;
    std::function<int()> body;
    int ended;  // the child's exit code, or 128 + signal
  } cases[] = {
      {"a write into a pipe without reader",
       [] {
         int ends[2];
         if (pipe(ends) != 0) return 1;
         close(ends[0]);
         {
           const OsWriteSignalsHeld held;
           if (write(ends[1], "x", 1) != -1 || errno != EPIPE) return 2;
         }
         return Pending(SIGPIPE) ? 3 : 0;
       },
       0},
      {"a SIGPIPE pending before, blocked by the thread",
       [] {
         sigset_t pipe_only;
         sigemptyset(&pipe_only);
         sigaddset(&pipe_only, SIGPIPE);
         pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
         raise(SIGPIPE);
         { const OsWriteSignalsHeld held; }
         return Pending(SIGPIPE) ? 0 : 1;
       },
       0},
      {"a SIGPIPE that another process sends while the hold lasts",
       [] {
         const OsWriteSignalsHeld held;
         const pid_t parent = getpid();
         const pid_t sender = fork();
         if (sender == 0) _exit(kill(parent, SIGPIPE) == 0 ? 0 : 1);
         int status = 0;
         waitpid(sender, &status, 0);
         return 0;  // the hold ends after this, in the destructor: the signal ends the process then
       },
       128 + SIGPIPE},
  };
  for (const Case& c : cases) EXPECT_EQ(InChild(c.body), c.ended) << c.name;
}

}  // namespace
