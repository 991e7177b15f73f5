#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "os/child.h"

extern char** environ;

namespace {
constexpr int kPipeBytes = 1 << 20;  // room for one whole frame, so the child can read while we compose
}

bool OsFindProgram(const char* program) {
  // The folders posix_spawnp searches: PATH, an empty entry the current folder, and without PATH the system's.
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "/bin:/usr/bin";
  for (size_t begin = 0; begin <= folders.size();) {
    size_t end = folders.find(':', begin);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(begin, end - begin);
    const std::string file = (folder.empty() ? "." : folder) + "/" + program;
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(file.c_str(), X_OK) == 0)
      return true;
    begin = end + 1;
  }
  return false;
}

const char* OsProgramPlaces() { return "on PATH"; }

const char* OsFfmpegSource() { return "Debian package ffmpeg"; }

std::string OsChildFileName(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

int OsStartChild(const char* program, const std::vector<std::string>& arguments, OsChildPipe pipe,
                 const std::vector<int>& inherited, OsChild* child) {
  int pipe_ends[2] = {-1, -1};
  if (pipe != OsChildPipe::kNone && pipe2(pipe_ends, O_CLOEXEC) != 0) return errno;
  // Our end never blocks: the caller waits in OsPipeWait, where a stop request is seen.
  const int own_end = pipe == OsChildPipe::kInput ? pipe_ends[1] : pipe_ends[0];
  const int child_end = pipe == OsChildPipe::kInput ? pipe_ends[0] : pipe_ends[1];
  size_t pipe_bytes = 0;
  if (pipe != OsChildPipe::kNone) fcntl(own_end, F_SETFL, O_NONBLOCK);
  if (pipe == OsChildPipe::kInput) {
    fcntl(own_end, F_SETPIPE_SZ, kPipeBytes);  // a larger pipe only saves switches
    const int capacity = fcntl(own_end, F_GETPIPE_SZ);
    pipe_bytes = capacity > 0 ? static_cast<size_t>(capacity) : static_cast<size_t>(kPipeBytes);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipe == OsChildPipe::kInput)
    posix_spawn_file_actions_adddup2(&actions, child_end, STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (pipe == OsChildPipe::kOutput)
    posix_spawn_file_actions_adddup2(&actions, child_end, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Onto its own number: the child keeps it open (close-on-exec is cleared).
  for (const int descriptor : inherited) posix_spawn_file_actions_adddup2(&actions, descriptor, descriptor);

  // This program catches the stop signals; the child gets the default actions back (exec resets caught
  // signals; these are named in case one is ignored) and an empty signal mask, in a process group of its own.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &empty);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int result = posix_spawnp(&pid, program, &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (pipe != OsChildPipe::kNone) close(child_end);
  if (result != 0) {
    if (pipe != OsChildPipe::kNone) close(own_end);
    return result;
  }
  child->process = pid;
  child->pipe = pipe != OsChildPipe::kNone ? own_end : kOsNone;
  child->pipe_bytes = pipe_bytes;
  return 0;
}

long long OsPipeWrite(OsPipe pipe, const void* bytes, size_t count, bool* lend) {
  const int end = static_cast<int>(pipe);
  if (*lend) {
    iovec pages{const_cast<void*>(bytes), count};
    const ssize_t lent = vmsplice(end, &pages, 1, SPLICE_F_NONBLOCK);
    if (lent >= 0 || !(errno == ENOSYS || errno == EINVAL || errno == EPERM)) return lent;
    *lend = false;  // a system that cannot lend
  }
  return write(end, bytes, count);
}

long long OsPipeRead(OsPipe pipe, void* bytes, size_t count) { return read(static_cast<int>(pipe), bytes, count); }

void OsPipeWait(OsPipe pipe, bool for_writing, int ms) {
  pollfd ready{static_cast<int>(pipe), static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
  poll(&ready, 1, ms);
}

void OsClosePipe(OsPipe pipe) { close(static_cast<int>(pipe)); }

int OsChildEnded(OsProcess process, std::string* failure) {
  int status = 0;
  const pid_t ended = waitpid(static_cast<pid_t>(process), &status, WNOHANG);
  if (ended <= 0) return ended < 0 && errno != EINTR ? -1 : 0;
  if (WIFEXITED(status))
    *failure = WEXITSTATUS(status) == 0 ? "" : "ended with exit status " + std::to_string(WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    *failure = "was ended by signal " + std::to_string(WTERMSIG(status));
  else
    *failure = "ended";
  return 1;
}

void OsKillChild(OsProcess process) {
  kill(-static_cast<pid_t>(process), SIGKILL);  // the child's whole process group
  while (waitpid(static_cast<pid_t>(process), nullptr, 0) < 0 && errno == EINTR) {
  }
}

void OsSleepMs(int ms) { poll(nullptr, 0, ms); }
