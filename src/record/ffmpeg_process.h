// An ffmpeg (or ffprobe) child process for the recorder, started from an argument list (never through a
// shell; os/child.h). It runs in its own process group, so a Ctrl+C at the terminal reaches only this program,
// which then ends the child itself. No call waits for the child longer than a stop signal allows: a stalled
// child is killed with its group when one comes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os/child.h"

class FfmpegProcess {
 public:
  FfmpegProcess() = default;
  FfmpegProcess(const FfmpegProcess&) = delete;
  FfmpegProcess& operator=(const FfmpegProcess&) = delete;
  // A child that still runs is killed and reaped.
  ~FfmpegProcess();

  // Whether PATH holds this program as the start would find it. False with a message naming it.
  static bool Found(const char* program, std::string* error);
  // Starts "ffmpeg" from PATH with these arguments. With fed_input its standard input is a pipe that Write
  // fills; otherwise it reads /dev/null. The child gets these descriptors of ours under the same numbers
  // (DescriptorName names them for it). False with a message.
  bool Start(const std::vector<std::string>& arguments, bool fed_input, std::string* error,
             const std::vector<int>& descriptors = {});
  // Runs "ffprobe" from PATH with these arguments to its end, its standard output in *output, with these
  // descriptors as Start gives them. False with a message when it could not run, failed, wrote more than
  // kProbeOutputBytes or had not ended after limit_s seconds (it is killed then).
  static constexpr size_t kProbeOutputBytes = 64 * 1024;
  bool Probe(const std::vector<std::string>& arguments, const std::vector<int>& descriptors, int limit_s,
             std::string* output, std::string* error);
  // Writes all bytes into the child's input. False with a message when the child has ended (the pipe broke) or
  // a stop signal came.
  bool Write(const void* bytes, size_t count, std::string* error);
  // The same, lending the pages instead of copying them (vmsplice): the pipe refers to the caller's memory until
  // the child has read it, so the bytes must stay unchanged until at least InputPipeBytes() more bytes (in whole
  // pages) have been lent or written after them. Where the system cannot lend, the bytes are copied as by Write.
  bool Lend(const void* bytes, size_t count, std::string* error);
  // The capacity of the child's input pipe.
  size_t InputPipeBytes() const { return input_pipe_bytes_; }
  // Closes the input and waits for the child to end. False with a message when it failed, or when a stop signal
  // came while waiting (the child is killed then).
  bool Wait(std::string* error);
  // Kills and reaps the child, if one runs.
  void Kill();

 private:
  bool Spawn(const char* program, const std::vector<std::string>& arguments, OsChildPipe pipe,
             const std::vector<int>& descriptors, std::string* error);
  void CloseInput();
  bool Send(const void* bytes, size_t count, bool lend, std::string* error);
  const char* program_ = "ffmpeg";
  OsProcess process_ = kOsNone;
  OsPipe input_ = kOsNone;   // OsChildPipe::kInput: the child's standard input
  OsPipe output_ = kOsNone;  // OsChildPipe::kOutput: the child's standard output
  size_t input_pipe_bytes_ = 0;
  bool can_lend_ = true;
  int64_t deadline_ns_ = 0;  // a Probe's end: Wait gives up then (0: no limit)
};

// The name under which a child started with this descriptor of ours opens the file itself, whatever has
// become of the file's name since (OsChildFileName), with ffmpeg's file protocol named. Reopened there, it
// reaches the same file even when someone has replaced its name in the folder by a link.
std::string DescriptorName(int descriptor);
