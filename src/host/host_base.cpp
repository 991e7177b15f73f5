#include "host/host_base.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/frame_dump.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"

volatile std::sig_atomic_t StopSignal = 0;

namespace {
void OnStopSignal(int signal_number) { StopSignal = signal_number; }
}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

HostBase::HostBase(const Options& options, std::vector<ScriptedKey> keys)
    : options_(options), keys_(std::move(keys)) {}

HostBase::~HostBase() = default;

bool HostBase::OpenOutputs(std::string* error) {
  if (!options_.frame_log.empty()) {
    frame_log_ = std::make_unique<FrameLog>();
    if (!frame_log_->Open(options_.frame_log, error)) return false;
  }
  if (!options_.dump_frames.empty()) {
    // A folder that cannot take the dumps is a bad option value, found before the show starts.
    struct stat folder {};
    const char* reason = nullptr;
    if (::stat(options_.dump_dir.c_str(), &folder) != 0)
      reason = std::strerror(errno);
    else if (!S_ISDIR(folder.st_mode))
      reason = std::strerror(ENOTDIR);
    else if (::access(options_.dump_dir.c_str(), W_OK | X_OK) != 0)
      reason = std::strerror(errno);
    if (reason) {
      *error = "--dump-dir " + options_.dump_dir + ": " + reason;
      return false;
    }
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    ParseFrameList(options_.dump_frames, &ranges);
    dumper_ = std::make_unique<FrameDumper>(std::move(ranges), options_.dump_dir);
  }
  return true;
}

void HostBase::Start() {
  while (next_key_ < keys_.size() && keys_[next_key_].retrace == 0) {
    PushKey(keys_[next_key_].character, keys_[next_key_].scan);
    ++next_key_;
  }
}

void HostBase::OnRetrace(const FrameRecord& frame) {
  const uint64_t retrace = frame.retrace;
  if (StopSignal) EndProgram(128 + StopSignal);
  if (frame_log_) frame_log_->Write(frame);
  if (dumper_) {
    std::string error;
    if (!dumper_->OnRetrace(frame, &error)) {
      std::fprintf(stderr, "skyward: %s\n", error.c_str());
      dumper_.reset();  // one message; the show goes on
    }
  }
  // A full keyboard buffer drops the extra keys, as the BIOS did.
  while (next_key_ < keys_.size() && keys_[next_key_].retrace <= retrace) {
    PushKey(keys_[next_key_].character, keys_[next_key_].scan);
    ++next_key_;
  }
  Present(frame);
}

void HostBase::WaitForKey() {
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

bool HostBase::Finish(int /*exit_code*/, std::string* error) {
  if (frame_log_ && !frame_log_->Close(error)) return false;
  return true;
}
