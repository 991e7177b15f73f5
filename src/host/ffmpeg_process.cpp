/*
 * Runs one ffmpeg child process and, when asked, feeds its standard input through a pipe. Start
 * spawns the child, Write pushes bytes to it, and CloseInput or Wait ends the input so that the
 * child can finish; Wait then collects the exit status. pid_ and input_ hold the state, with -1
 * meaning no child and no open pipe. A failed Write has already waited for the child, and the
 * destructor kills one still running.
 */
#include "host/ffmpeg_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/host_base.h"

extern char** environ;

namespace {

constexpr int kPipeBytes = 1 << 20;  // room for one whole frame, so the child can read while we compose

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "ffmpeg ended with exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
  return "ffmpeg ended";
}

}  // namespace

FfmpegProcess::~FfmpegProcess() { Kill(); }

bool FfmpegProcess::Start(const std::vector<std::string>& arguments, bool fed_input, std::string* error) {
  int pipe_ends[2] = {-1, -1};
  if (fed_input) {
    // Both ends close on exec; the child keeps just the copy that dup2 puts on its standard input,
    // which does not carry that flag.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
      *error = std::string("cannot make a pipe for ffmpeg: ") + std::strerror(errno);
      return false;
    }
    fcntl(pipe_ends[1], F_SETPIPE_SZ, kPipeBytes);  // a larger pipe only saves switches; the default works too
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (fed_input)
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  // This program ignores SIGPIPE (a broken pipe is a write error here) and catches SIGINT and SIGTERM; the
  // child gets the default actions back and an empty signal mask, in a process group of its own.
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
  // Group 0 gives the child a new group numbered by its own pid, which lets Kill signal -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  static char program[] = "ffmpeg";
  argv.push_back(program);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int result = posix_spawnp(&pid_, program, &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The child holds its own copy; were this one left open, writing after ffmpeg's death would fill
  // the pipe and block instead of failing.
  if (fed_input) close(pipe_ends[0]);
  if (result != 0) {
    pid_ = -1;
    if (fed_input) close(pipe_ends[1]);
    *error = std::string("cannot start ffmpeg: ") + std::strerror(result) +
             (result == ENOENT ? " (the recorder needs the ffmpeg program on PATH; Debian package ffmpeg)" : "");
    return false;
  }
  input_ = fed_input ? pipe_ends[1] : -1;
  return true;
}

bool FfmpegProcess::Write(const void* bytes, size_t count, std::string* error) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t written = write(input_, next, count);
    if (written < 0) {
      if (errno == EINTR) continue;  // a stop signal ends the program at the next retrace
      const int write_error = errno;
      std::string status;
      // A child that failed explains more than a broken pipe does: exit status 1 yields "ffmpeg
      // ended with exit status 1". After a clean exit the write error is reported instead.
      if (!Wait(&status)) *error = status;
      else *error = std::string("cannot write to ffmpeg: ") + std::strerror(write_error);
      return false;
    }
    next += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

void FfmpegProcess::CloseInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

bool FfmpegProcess::Wait(std::string* error) {
  // End of input must come first, or an ffmpeg still reading the pipe would never finish and
  // waitpid would block.
  CloseInput();
  if (pid_ < 0) return true;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      *error = std::string("cannot wait for ffmpeg: ") + std::strerror(errno);
      pid_ = -1;
      return false;
    }
    // A signal interrupted the wait; unless StopSignal is set, the loop waits again.
    if (StopSignal) {
      Kill();
      *error = "interrupted while ffmpeg was finishing";
      return false;
    }
  }
  pid_ = -1;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *error = DescribeStatus(status);
  return false;
}

void FfmpegProcess::Kill() {
  CloseInput();
  if (pid_ < 0) return;
  kill(-pid_, SIGKILL);  // the child's whole process group
  // Reaps the killed child so that no zombie stays, trying again when a signal interrupts the
  // wait.
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}
