#include "host/headless_host.h"

#include <cerrno>
#include <cstring>

#include "display/console.h"
#include "host/frame_log.h"
#include "host/pacer.h"
#include "host/program.h"
#include "host/stepper.h"
#include "os/files.h"
#include "os/os.h"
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

HeadlessHost::HeadlessHost(const Options& options, std::vector<ScriptedKey> keys) : options_(options) {
  BeginRun(std::move(keys), ShowPoint{});
}

HeadlessHost::~HeadlessHost() = default;

bool HeadlessHost::OpenOutputs(std::string* error) {
  // Folders that cannot be used are bad option values, found before the show starts.
  if (!options_.data_folder.empty()) {
    if (const char* reason = FolderProblem(options_.data_folder, false)) {
      *error = "--data " + options_.data_folder + ": " + reason;
      return false;
    }
  }
  // Output names that the system would not give the file as asked.
  for (const auto& [option, path] : {std::pair<const char*, const std::string&>{"--frame-log", options_.frame_log},
                                     {"--dump-dir", options_.dump_dir}}) {
    if (const std::string problem = OsOutputNameProblem(path); !path.empty() && !problem.empty()) {
      *error = std::string(option) + " " + path + ": " + problem;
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

void HeadlessHost::BeginRun(std::vector<ScriptedKey> keys, ShowPoint first_seen) {
  keys_ = std::move(keys);
  next_key_ = 0;
  SeenFrom(first_seen);
  first_seen_ = 0;
  part_ = 0;
  part_started_ = 1;
  module_mixer_ = nullptr;
  module_rate_ = 0;
  unseen_sound_ = SoundTrack{0};
}

void HeadlessHost::SeenFrom(ShowPoint point) {
  first_seen_point_ = point;
  unseen_ = point.Set();
}

void HeadlessHost::Start() {
  while (next_key_ < keys_.size() && keys_[next_key_].retrace == 0) {
    PushKey(keys_[next_key_].character, keys_[next_key_].scan);
    ++next_key_;
  }
}

int HeadlessHost::Run() { return RunShow(*this); }

void HeadlessHost::Restart(std::vector<ScriptedKey> keys, ShowPoint first_seen) {
  stepper_.reset();  // the show that runs is stopped where it waits: its music stops, its files close
  ResetMachine(MachineSetupOf(options_));
  BeginRun(std::move(keys), first_seen);
  StartStepper();
}

void HeadlessHost::StartStepper() { stepper_ = std::make_unique<Stepper>(*this); }

void HeadlessHost::StopStepper() { stepper_.reset(); }

void HeadlessHost::OnRetrace(const FrameRecord& frame) {
  const uint64_t retrace = frame.retrace;
  if (StopSignal) EndProgram(128 + StopSignal);
  const int part = PartOfStep(frame.step, part_);
  if (part != part_) {
    part_ = part;
    part_started_ = retrace;
  }
  if (unseen_ && StartReached(first_seen_point_, retrace, part_)) BeginSeeing(retrace);
  // A full keyboard buffer drops the extra keys, as the BIOS did.
  while (next_key_ < keys_.size() && keys_[next_key_].retrace <= retrace) {
    PushKey(keys_[next_key_].character, keys_[next_key_].scan);
    ++next_key_;
  }
  if (unseen_) {
    ++unseen_retraces_;
    if (module_mixer_) {
      unseen_sound_.UntilRetrace(retrace);
      unseen_sound_.Samples().clear();
    }
    return;
  }
  if (frame_log_ || dumper_) {
    // A frame log into a pipe without reader or past the file size limit fails as a write, and says so.
    const OsWriteSignalsHeld held;
    if (frame_log_) frame_log_->Write(frame);
    if (dumper_) {
      std::string error;
      if (!dumper_->OnRetrace(frame, &error)) {
        std::fprintf(stderr, "skyward: %s\n", error.c_str());
        dumper_.reset();  // one message; the show goes on and ends with the dumps' failure code
        dump_failed_ = true;
      }
    }
  }
  const int64_t now_ns = OsMonotonicNs();
  if (retraces_ > 0 && now_ns - last_retrace_ns_ > RealTimePacer::kGiveUpNs) stopped_ns_ += now_ns - last_retrace_ns_;
  last_retrace_ns_ = now_ns;
  // The first seen retrace is new to every output, whatever came before it.
  unchanged_now_ = retrace != first_seen_ && frame.same_as_last;
  ++retraces_;
  if (unchanged_now_) ++unchanged_;
  Present(frame);
}

bool HeadlessHost::SeesPicture(uint64_t retrace, const char* step) const {
  return !unseen_ || StartReached(first_seen_point_, retrace, PartOfStep(step, part_));
}

void HeadlessHost::BeginSeeing(uint64_t retrace) {
  unseen_ = false;
  first_seen_ = retrace;
  if (module_rate_ == 0) return;  // no module yet
  // The player goes on where the whole run has it at this retrace: its mix up to the sound of this frame.
  if (module_mixer_) unseen_sound_.UntilRetrace(retrace);
  unseen_sound_ = SoundTrack{0};
  ResumeSound(module_rate_, module_mixer_);
}

bool HeadlessHost::StartSound(uint32_t mix_rate_hz, SoundMixer mixer) {
  if (!unseen_) {
    if (!OpenSound(mix_rate_hz, mixer)) return false;
  } else if (HearsSound()) {
    unseen_sound_.Start(mix_rate_hz, mixer);
  }
  module_mixer_ = HearsSound() ? mixer : nullptr;
  module_rate_ = HearsSound() ? mix_rate_hz : 0;
  return true;
}

void HeadlessHost::StopSound() {
  if (!unseen_)
    CloseSound();
  else if (module_mixer_)
    unseen_sound_.Stop();
  unseen_sound_.Samples().clear();
  module_mixer_ = nullptr;
}

int HeadlessHost::FrameLogErrorNumber() const { return frame_log_ ? frame_log_->ErrorNumber() : 0; }

void HeadlessHost::PrintStats() const {
  const OsUsage usage = OsResourceUsage();
  const double show_s = static_cast<double>(retraces_) / kRetracesPerSecond;
  const double per_show_s = show_s > 0 ? 1 / show_s : 0;
  const Presented presented = PresentedFrames();
  std::fprintf(stderr,
               "skyward: stats\n"
               "  retraces shown             %llu (%.1f s of show)\n",
               static_cast<unsigned long long>(retraces_), show_s);
  if (unseen_retraces_ > 0)
    std::fprintf(stderr, "  retraces run unseen        %llu (before the first seen)\n",
                 static_cast<unsigned long long>(unseen_retraces_));
  std::fprintf(stderr,
               "  frames presented           %llu\n"
               "  skipped as unchanged       %llu\n"
               "  left out (late)            %llu\n"
               "  audio underruns            %llu\n"
               "  CPU per second of show     %.4f s (%.2f s in all)\n",
               static_cast<unsigned long long>(presented.frames), static_cast<unsigned long long>(presented.unchanged),
               static_cast<unsigned long long>(left_out_), static_cast<unsigned long long>(AudioUnderruns()),
               usage.cpu_s * per_show_s, usage.cpu_s);
  if (child_processes_)
    std::fprintf(stderr, "  child processes' CPU       %.4f s per second of show (%.2f s in all)\n",
                 usage.children_cpu_s * per_show_s, usage.children_cpu_s);
  std::fprintf(stderr, "  peak memory                %.1f MB\n", usage.peak_mb);
  // Time the process stood still: stopped (SIGSTOP, Ctrl+Z, a suspended machine) or starved of processors.
  int64_t given_up_ns = 0;
  uint64_t given_up = 0;
  if (GivenUp(&given_up_ns, &given_up))
    std::fprintf(stderr, "  stopped or starved         %.2f s (%llu presentations given up)\n",
                 static_cast<double>(given_up_ns) / 1e9, static_cast<unsigned long long>(given_up));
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
  if (unseen_) return;
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int HeadlessHost::Finish(int exit_code, std::string* error) {
  StopStepper();
  // A list longer than the show is no error (a range to the end of whatever the keys make of it), but it is
  // said; a run that a stop signal cut short needs no such word.
  if (const std::string unshown = dumper_ && exit_code < 128 ? dumper_->NeverShown() : ""; !unshown.empty())
    std::fprintf(stderr, "skyward: --dump-frames: retraces never shown: %s (the last one shown was %llu)\n",
                 unshown.c_str(), static_cast<unsigned long long>(dumper_->LastShown()));
  // The show's own exit codes come first; an output failure replaces only the 0 of a show that ended well.
  bool log_closed = true;
  if (frame_log_) {
    const OsWriteSignalsHeld held;  // the close writes what the stream still holds
    log_closed = frame_log_->Close(error);
  }
  if (!log_closed && exit_code == 0) return kExitFrameLogFailed;
  if (dump_failed_ && exit_code == 0) return kExitDumpFailed;
  return exit_code;
}
