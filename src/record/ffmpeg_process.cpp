/*
 * Runs an ffmpeg or ffprobe child, feeds its input or collects its output, and waits for its end.
 * Start and Probe both go through Spawn, which records the process and its pipe; Write and Lend
 * share Send. The loops that read, write or wait look at StopSignal on each turn and pause in
 * steps of kStopCheckMs. After Start come the writes, then Wait, which closes the input itself;
 * Kill cuts this short at any point.
 */
#include "record/ffmpeg_process.h"

#include <cerrno>
#include <cstring>

#include "host/headless_host.h"
#include "os/os.h"

namespace {

// How long a wait for the child goes on before it looks at the stop request again. A signal also cuts the wait
// short; the step only covers one that comes just before the wait begins.
constexpr int kStopCheckMs = 10;

// What the recorder needs, where the program looks for it and where to get it.
std::string FfmpegAdvice() {
  return std::string(" (the recorder needs ffmpeg and ffprobe ") + OsProgramPlaces() + "; " + OsFfmpegSource() + ")";
}

}  // namespace

FfmpegProcess::~FfmpegProcess() { Kill(); }

std::string DescriptorName(int descriptor) { return "file:" + OsChildFileName(descriptor); }

bool FfmpegProcess::Found(const char* program, std::string* error) {
  if (OsFindProgram(program)) return true;
  *error = std::string("cannot start ") + program + ": not found" + FfmpegAdvice();
  return false;
}

bool FfmpegProcess::Start(const std::vector<std::string>& arguments, bool fed_input, std::string* error,
                          const std::vector<int>& descriptors) {
  return Spawn("ffmpeg", arguments, fed_input ? OsChildPipe::kInput : OsChildPipe::kNone, descriptors, error);
}

// Members change only once the child has started, so a failed start leaves the object as it was.
// The result is an error number, and only ENOENT adds the advice on getting ffmpeg.
bool FfmpegProcess::Spawn(const char* program, const std::vector<std::string>& arguments, OsChildPipe pipe,
                          const std::vector<int>& descriptors, std::string* error) {
  OsChild child;
  const int result = OsStartChild(program, arguments, pipe, descriptors, &child);
  if (result != 0) {
    *error = std::string("cannot start ") + program + ": " + std::strerror(result) +
             (result == ENOENT ? FfmpegAdvice() : "");
    return false;
  }
  program_ = program;
  process_ = child.process;
  input_ = pipe == OsChildPipe::kInput ? child.pipe : kOsNone;
  output_ = pipe == OsChildPipe::kOutput ? child.pipe : kOsNone;
  input_pipe_bytes_ = child.pipe_bytes;
  return true;
}

bool FfmpegProcess::Probe(const std::vector<std::string>& arguments, const std::vector<int>& descriptors,
                          int limit_s, std::string* output, std::string* error) {
  if (!Spawn("ffprobe", arguments, OsChildPipe::kOutput, descriptors, error)) return false;
  // The deadline stays in force for the Wait at the end, so reading and ending share one limit: 5
  // s gives 5,000,000,000 ns from now.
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
    const long long got = OsPipeRead(output_, bytes, sizeof bytes);
    if (got > 0) {
      output->append(bytes, static_cast<size_t>(got));
      // Checked after the append, so the text can pass the limit by at most one buffer, 4096
      // bytes, before the child is killed.
      if (output->size() > kProbeOutputBytes) {
        Kill();
        *error = "ffprobe wrote more than " + std::to_string(kProbeOutputBytes) + " bytes";
        return false;
      }
    } else if (got == 0) {
      break;
    } else if (errno == EAGAIN || errno == EINTR) {
      OsPipeWait(output_, false, kStopCheckMs);
    } else {
      *error = std::string("cannot read from ffprobe: ") + std::strerror(errno);
      // Comes after the message is built, since the calls inside Kill may change errno.
      Kill();
      return false;
    }
  }
  OsClosePipe(output_);
  output_ = kOsNone;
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
    const long long written = OsPipeWrite(input_, next, count, &lend);
    // Nothing sets can_lend_ back to true, so from here on every Lend copies.
    if (!lend) can_lend_ = false;
    if (written < 0) {
      if (errno == EAGAIN || errno == EINTR) {  // the pipe is full: wait until the child reads
        OsPipeWait(input_, true, kStopCheckMs);
        continue;
      }
      // Saved first because Wait makes system calls of its own. A child that failed explains the
      // broken pipe better than the write error, which is reported only when Wait finds no
      // failure.
      const int write_error = errno;
      std::string status;
      if (!Wait(&status)) *error = status;
      else *error = std::string("cannot write to ffmpeg: ") + std::strerror(write_error);
      return false;
    }
    // A write may take only part: of 100 bytes with 60 taken, the next turn offers the last 40.
    next += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

void FfmpegProcess::CloseInput() {
  if (input_ != kOsNone) OsClosePipe(input_);
  input_ = kOsNone;
}

bool FfmpegProcess::Wait(std::string* error) {
  // The end of input tells ffmpeg to finish its output; with the pipe still open it would go on
  // waiting for more.
  CloseInput();
  // No child, or one already reaped or killed, counts as success, so a second Wait is harmless.
  if (process_ == kOsNone) return true;
  std::string failure;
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
    const int ended = OsChildEnded(process_, &failure);
    if (ended > 0) break;
    if (ended < 0) {
      *error = std::string("cannot wait for ") + program_ + ": " + std::strerror(errno);
      process_ = kOsNone;
      return false;
    }
    OsSleepMs(kStopCheckMs);
  }
  process_ = kOsNone;
  if (failure.empty()) return true;
  *error = program_ + (" " + failure);
  return false;
}

// Each handle is reset once released, so the destructor can call this again after any outcome.
void FfmpegProcess::Kill() {
  CloseInput();
  if (output_ != kOsNone) OsClosePipe(output_);
  output_ = kOsNone;
  if (process_ == kOsNone) return;
  OsKillChild(process_);
  process_ = kOsNone;
}
