#include "host/headless_host.h"

#include <cerrno>
#include <cstring>

#include "display/console.h"
#include "host/frame_log.h"
#include "os/files.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"

namespace {

// Why a folder named by an option cannot be used (read, or with writable written too), or nullptr when it can.
const char* FolderProblem(const std::string& path, bool writable) {
  const int problem = OsFolderProblem(path, writable);
  return problem != 0 ? std::strerror(problem) : nullptr;
}

}  // namespace

HeadlessHost::HeadlessHost(const Options& options, std::vector<ScriptedKey> keys)
    : options_(options), keys_(std::move(keys)) {}

HeadlessHost::~HeadlessHost() = default;

bool HeadlessHost::OpenOutputs(std::string* error) {
  // Folders that cannot be used are bad option values, found before the show starts.
  if (!options_.data_folder.empty()) {
    if (const char* reason = FolderProblem(options_.data_folder, false)) {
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
    if (const char* reason = FolderProblem(options_.dump_dir, true)) {
      *error = "--dump-dir " + options_.dump_dir + ": " + reason;
      return false;
    }
    dumper_ = std::make_unique<FrameDumper>(options_.dump_ranges, options_.dump_dir);
  }
  return true;
}

void HeadlessHost::Start() {
  while (next_key_ < keys_.size() && keys_[next_key_].retrace == 0) {
    PushKey(keys_[next_key_].character, keys_[next_key_].scan);
    ++next_key_;
  }
}

void HeadlessHost::OnRetrace(const FrameRecord& frame) {
  const uint64_t retrace = frame.retrace;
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
  const int64_t now_ns = OsMonotonicNs();
  if (retraces_ > 0 && now_ns - last_retrace_ns_ > RealTimePacer::kGiveUpNs) stopped_ns_ += now_ns - last_retrace_ns_;
  last_retrace_ns_ = now_ns;
  unchanged_now_ = retraces_ > 0 && frame.same_as_last;
  ++retraces_;
  if (unchanged_now_) ++unchanged_;
  Present(frame);
}

void HeadlessHost::PrintStats() const {
  const OsUsage usage = OsResourceUsage();
  const double show_s = static_cast<double>(retraces_) / kRetracesPerSecond;
  const double per_show_s = show_s > 0 ? 1 / show_s : 0;
  const Presented presented = PresentedFrames();
  std::fprintf(stderr,
               "skyward: stats\n"
               "  retraces shown             %llu (%.1f s of show)\n"
               "  frames presented           %llu\n"
               "  skipped as unchanged       %llu\n"
               "  left out (late)            %llu\n"
               "  audio underruns            %llu\n"
               "  CPU per second of show     %.4f s (%.2f s in all)\n",
               static_cast<unsigned long long>(retraces_), show_s, static_cast<unsigned long long>(presented.frames),
               static_cast<unsigned long long>(presented.unchanged), static_cast<unsigned long long>(left_out_),
               static_cast<unsigned long long>(AudioUnderruns()), usage.cpu_s * per_show_s, usage.cpu_s);
  if (child_processes_)
    std::fprintf(stderr, "  child processes' CPU       %.4f s per second of show (%.2f s in all)\n",
                 usage.children_cpu_s * per_show_s, usage.children_cpu_s);
  std::fprintf(stderr, "  peak memory                %.1f MB\n", usage.peak_mb);
  // Time the process stood still: stopped (SIGSTOP, Ctrl+Z, a suspended machine) or starved of processors.
  if (const RealTimePacer* pacer = Pacer())
    std::fprintf(stderr, "  stopped or starved         %.2f s (%llu presentations given up)\n",
                 static_cast<double>(pacer->GivenUpNs()) / 1e9,
                 static_cast<unsigned long long>(pacer->GivenUpPresentations()));
  else
    std::fprintf(stderr, "  stopped or starved         %.2f s\n", static_cast<double>(stopped_ns_) / 1e9);
}

void HeadlessHost::AfterEnd(int exit_code, DisplayView view_left) {
  ConsoleShowDosPrompt();
  const uint64_t hold = HoldAfterEnd(exit_code, view_left);
  if (hold == kHoldUntilKey) {
    FlushKeyboard();
    while (!KeyWaiting()) IdleToNextRetrace();
    return;
  }
  for (uint64_t retrace = 0; retrace < hold; ++retrace) IdleToNextRetrace();
}

void HeadlessHost::WaitForKey() {
  if (next_key_ == keys_.size()) {
    std::fprintf(stderr, "skyward: the program waits for a key, and the key script has no more keys\n");
    EndProgram(64);
  }
  IdleToNextRetrace();
}

void HeadlessHost::ConsoleLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int HeadlessHost::Finish(int exit_code, std::string* error) {
  // The show's own exit codes come first; an output failure replaces only the 0 of a show that ended well.
  if (frame_log_ && !frame_log_->Close(error) && exit_code == 0) return kExitFrameLogFailed;
  if (dump_failed_ && exit_code == 0) return kExitDumpFailed;
  return exit_code;
}
