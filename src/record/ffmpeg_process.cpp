#include "record/ffmpeg_process.h"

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
#include <cstring>

#include "host/host_base.h"

extern char** environ;

namespace {

constexpr int kPipeBytes = 1 << 20;  // room for one whole frame, so the child can read while we compose
// How long a wait for the child goes on before it looks at the stop request again. A signal also cuts the wait
// short; the step only covers one that comes just before the wait begins.
constexpr int kStopCheckMs = 10;

std::string DescribeStatus(const std::string& program, int status) {
  if (WIFEXITED(status)) return program + " ended with exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return program + " was ended by signal " + std::to_string(WTERMSIG(status));
  return program + " ended";
}

}  // namespace

FfmpegProcess::~FfmpegProcess() { Kill(); }

std::string DescriptorName(int descriptor) { return "file:/proc/self/fd/" + std::to_string(descriptor); }

bool FfmpegProcess::Found(const char* program, std::string* error) {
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
  *error = std::string("cannot start ") + program + ": not found on PATH (the recorder needs ffmpeg and " +
           "ffprobe on PATH; Debian package ffmpeg)";
  return false;
}

bool FfmpegProcess::Start(const std::vector<std::string>& arguments, bool fed_input, std::string* error,
                          const std::vector<int>& descriptors) {
  return Spawn("ffmpeg", arguments, fed_input ? Pipe::kInput : Pipe::kNone, descriptors, error);
}

bool FfmpegProcess::Spawn(const char* program, const std::vector<std::string>& arguments, Pipe pipe,
                          const std::vector<int>& descriptors, std::string* error) {
  int pipe_ends[2] = {-1, -1};
  if (pipe != Pipe::kNone) {
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
      *error = std::string("cannot make a pipe for ") + program + ": " + std::strerror(errno);
      return false;
    }
  }
  // Our end never blocks: Write and Probe wait in poll, where a stop request is seen.
  const int own_end = pipe == Pipe::kInput ? pipe_ends[1] : pipe_ends[0];
  const int child_end = pipe == Pipe::kInput ? pipe_ends[0] : pipe_ends[1];
  if (pipe != Pipe::kNone) fcntl(own_end, F_SETFL, O_NONBLOCK);
  if (pipe == Pipe::kInput) {
    fcntl(own_end, F_SETPIPE_SZ, kPipeBytes);  // a larger pipe only saves switches
    const int capacity = fcntl(own_end, F_GETPIPE_SZ);
    input_pipe_bytes_ = capacity > 0 ? static_cast<size_t>(capacity) : static_cast<size_t>(kPipeBytes);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipe == Pipe::kInput)
    posix_spawn_file_actions_adddup2(&actions, child_end, STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (pipe == Pipe::kOutput)
    posix_spawn_file_actions_adddup2(&actions, child_end, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Onto its own number: the child keeps it open (close-on-exec is cleared) and reopens it by DescriptorName.
  for (const int descriptor : descriptors) posix_spawn_file_actions_adddup2(&actions, descriptor, descriptor);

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
  const int result = posix_spawnp(&pid_, program, &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (pipe != Pipe::kNone) close(child_end);
  if (result != 0) {
    pid_ = -1;
    if (pipe != Pipe::kNone) close(own_end);
    *error = std::string("cannot start ") + program + ": " + std::strerror(result) +
             (result == ENOENT ? " (the recorder needs ffmpeg and ffprobe on PATH; Debian package ffmpeg)" : "");
    return false;
  }
  program_ = program;
  input_ = pipe == Pipe::kInput ? own_end : -1;
  output_ = pipe == Pipe::kOutput ? own_end : -1;
  return true;
}

bool FfmpegProcess::Probe(const std::vector<std::string>& arguments, const std::vector<int>& descriptors,
                          int limit_s, std::string* output, std::string* error) {
  if (!Spawn("ffprobe", arguments, Pipe::kOutput, descriptors, error)) return false;
  deadline_ns_ = OsMonotonicNs() + int64_t{limit_s} * 1'000'000'000;
  char bytes[4096];
  for (;;) {
    if (StopSignal) {
      Kill();
      *error = "interrupted while ffprobe was reading the recording";
      return false;
    }
    if (OsMonotonicNs() > deadline_ns_) {
      Kill();
      *error = "ffprobe gave no answer within " + std::to_string(limit_s) + " s";
      return false;
    }
    const ssize_t got = read(output_, bytes, sizeof bytes);
    if (got > 0) {
      output->append(bytes, static_cast<size_t>(got));
      if (output->size() > kProbeOutputBytes) {
        Kill();
        *error = "ffprobe wrote more than " + std::to_string(kProbeOutputBytes) + " bytes";
        return false;
      }
    } else if (got == 0) {
      break;
    } else if (errno == EAGAIN || errno == EINTR) {
      pollfd ready{output_, POLLIN, 0};
      poll(&ready, 1, kStopCheckMs);
    } else {
      *error = std::string("cannot read from ffprobe: ") + std::strerror(errno);
      Kill();
      return false;
    }
  }
  close(output_);
  output_ = -1;
  return Wait(error);
}

bool FfmpegProcess::Write(const void* bytes, size_t count, std::string* error) {
  return Send(bytes, count, false, error);
}

bool FfmpegProcess::Lend(const void* bytes, size_t count, std::string* error) {
  return Send(bytes, count, can_lend_, error);
}

bool FfmpegProcess::Send(const void* bytes, size_t count, bool lend, std::string* error) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    if (StopSignal) {
      *error = "interrupted while writing to ffmpeg";
      return false;
    }
    iovec pages{const_cast<char*>(next), count};
    const ssize_t written = lend ? vmsplice(input_, &pages, 1, SPLICE_F_NONBLOCK) : write(input_, next, count);
    if (written < 0) {
      if (lend && (errno == ENOSYS || errno == EINVAL || errno == EPERM)) {  // a system that cannot lend
        can_lend_ = lend = false;
        continue;
      }
      if (errno == EAGAIN || errno == EINTR) {  // the pipe is full: wait until the child reads
        pollfd room{input_, POLLOUT, 0};
        poll(&room, 1, kStopCheckMs);
        continue;
      }
      const int write_error = errno;
      std::string status;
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
  CloseInput();
  if (pid_ < 0) return true;
  int status = 0;
  for (;;) {
    if (StopSignal) {
      Kill();
      *error = std::string("interrupted while ") + program_ + " was finishing";
      return false;
    }
    if (deadline_ns_ != 0 && OsMonotonicNs() > deadline_ns_) {
      Kill();
      *error = std::string(program_) + " had not ended in time";
      return false;
    }
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) break;
    if (ended < 0 && errno != EINTR) {
      *error = std::string("cannot wait for ") + program_ + ": " + std::strerror(errno);
      pid_ = -1;
      return false;
    }
    poll(nullptr, 0, kStopCheckMs);
  }
  pid_ = -1;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *error = DescribeStatus(program_, status);
  return false;
}

void FfmpegProcess::Kill() {
  CloseInput();
  if (output_ >= 0) close(output_);
  output_ = -1;
  if (pid_ < 0) return;
  kill(-pid_, SIGKILL);  // the child's whole process group
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}
