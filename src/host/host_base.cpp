/*
 * Checks and opens the outputs that the options ask for, then does the work of each retrace: log
 * line, frame dump, scripted keys, counts, and last the host's own Present. main calls OpenOutputs
 * before Start, Finish after the show and PrintStats after that. next_key_ runs once through the
 * key script: Start and OnRetrace move it on, and WaitForKey reads it to see whether a key can
 * still come. A failed dump is remembered in dump_failed_ until Finish turns it into an exit code.
 */
#include "host/host_base.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/frame_log.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"

namespace {

// Why a folder named by an option cannot be used with this access (R_OK, W_OK), or nullptr when it can.
const char* FolderProblem(const std::string& path, int access_mode) {
  struct stat folder {};
  if (::stat(path.c_str(), &folder) != 0) return std::strerror(errno);
  if (!S_ISDIR(folder.st_mode)) return std::strerror(ENOTDIR);
  // X_OK is added because the files in a folder can be reached only with search permission on the
  // folder itself.
  if (::access(path.c_str(), access_mode | X_OK) != 0) return std::strerror(errno);
  return nullptr;
}

}  // namespace

HostBase::HostBase(const Options& options, std::vector<ScriptedKey> keys)
    : options_(options), keys_(std::move(keys)) {}

// Defined here because the header only declares FrameLog and FrameDumper, and unique_ptr needs the
// complete types to delete them.
HostBase::~HostBase() = default;

bool HostBase::OpenOutputs(std::string* error) {
  // Folders that cannot be used are bad option values, found before the show starts.
  if (!options_.data_folder.empty()) {
    if (const char* reason = FolderProblem(options_.data_folder, R_OK)) {
      *error = "--data " + options_.data_folder + ": " + reason;
      return false;
    }
  }
  if (!options_.frame_log.empty()) {
    if (const std::string clash = FrameLogClash(options_); !clash.empty()) {
      *error = "--frame-log " + options_.frame_log + " names " + clash + "; the frame log needs a file of its own";
      return false;
    }
    frame_log_ = std::make_unique<FrameLog>();
    if (!frame_log_->Open(options_.frame_log, error)) return false;
  }
  if (!options_.dump_frames.empty()) {
    if (const char* reason = FolderProblem(options_.dump_dir, W_OK)) {
      *error = "--dump-dir " + options_.dump_dir + ": " + reason;
      return false;
    }
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    // The result is not looked at: SetDumpFrames has parsed the same text and refused a bad list.
    ParseFrameList(options_.dump_frames, &ranges);
    dumper_ = std::make_unique<FrameDumper>(std::move(ranges), options_.dump_dir);
  }
  return true;
}

void HostBase::Start() {
  // Stops at the first key with a later retrace, so the script must be in order of arrival: with
  // keys at 0, 0 and 70, two are pushed here and next_key_ stays at 2 for OnRetrace.
  while (next_key_ < keys_.size() && keys_[next_key_].retrace == 0) {
    PushKey(keys_[next_key_].character, keys_[next_key_].scan);
    ++next_key_;
  }
}

void HostBase::OnRetrace(const FrameRecord& frame) {
  const uint64_t retrace = frame.retrace;
  // SIGINT (2) gives 130 and SIGTERM (15) gives 143; main takes codes from 128 up as an
  // interrupted run and skips AfterEnd.
  if (StopSignal) EndProgram(128 + StopSignal);
  if (frame_log_) frame_log_->Write(frame);
  if (dumper_) {
    std::string error;
    if (!dumper_->OnRetrace(frame, &error)) {
      std::fprintf(stderr, "skyward: %s\n", error.c_str());
      dumper_.reset();  // one message; the show goes on and ends with the dumps' failure code
      dump_failed_ = true;
    }
  }
  // A full keyboard buffer drops the extra keys, as the BIOS did.
  while (next_key_ < keys_.size() && keys_[next_key_].retrace <= retrace) {
    PushKey(keys_[next_key_].character, keys_[next_key_].scan);
    ++next_key_;
  }
  // Worked out before retraces_ is raised: the first retrace has no picture before it and counts
  // as changed, whatever same_as_last says.
  unchanged_now_ = retraces_ > 0 && frame.same_as_last;
  ++retraces_;
  if (unchanged_now_) ++unchanged_;
  Present(frame);
}

void HostBase::PrintStats() const {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  auto seconds = [](const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  const double show_s = static_cast<double>(retraces_) / kRetracesPerSecond;
  // A run that ended before its first retrace has no length to divide by; its CPU per second is
  // shown as 0.
  const double per_show_s = show_s > 0 ? 1 / show_s : 0;
  std::fprintf(stderr,
               "skyward: stats\n"
               "  retraces shown             %llu (%.1f s of show)\n"
               "  frames presented           %llu\n"
               "  skipped as unchanged       %llu\n"
               "  left out (late)            %llu\n"
               "  audio underruns            %llu\n"
               "  CPU per second of show     %.4f s (%.2f s in all)\n",
               static_cast<unsigned long long>(retraces_), show_s,
               static_cast<unsigned long long>(retraces_ - unchanged_ - left_out_),
               static_cast<unsigned long long>(unchanged_), static_cast<unsigned long long>(left_out_),
               static_cast<unsigned long long>(AudioUnderruns()), seconds(self) * per_show_s, seconds(self));
  if (child_processes_)
    std::fprintf(stderr, "  child processes' CPU       %.4f s per second of show (%.2f s in all)\n",
                 seconds(children) * per_show_s, seconds(children));
  // Linux gives ru_maxrss in kilobytes, hence the one division by 1024 for MB.
  std::fprintf(stderr, "  peak memory                %.1f MB\n", static_cast<double>(self.ru_maxrss) / 1024);
}

void HostBase::WaitForKey() {
  // With the script used up no key could ever arrive, so the run ends with 64 instead of waiting
  // for good.
  if (next_key_ == keys_.size()) {
    std::fprintf(stderr, "skyward: the program waits for a key, and the key script has no more keys\n");
    EndProgram(64);
  }
  IdleToNextRetrace();
}

void HostBase::ConsoleLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Close comes before the test of exit_code, so the log is closed after a failed or interrupted
// show too. If both the log and the dumps failed, the log's code is returned.
int HostBase::Finish(int exit_code, std::string* error) {
  // The show's own exit codes come first; an output failure replaces only the 0 of a show that ended well.
  if (frame_log_ && !frame_log_->Close(error) && exit_code == 0) return kExitFrameLogFailed;
  if (dump_failed_ && exit_code == 0) return kExitDumpFailed;
  return exit_code;
}
