// An ffmpeg (or ffprobe) child process for the recorder, started from an argument list (never through a
// shell; os/child.h). It runs in its own process group, so a Ctrl+C at the terminal reaches only this program,
// which then ends the child itself. No call waits for the child longer than a stop signal allows: a stalled
// child is killed with its group when one comes.
#pragma once
#include <cstddef>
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

  // Starts "ffmpeg" from PATH with these arguments. With fed_input its standard input is a pipe that Write
  // fills; otherwise it reads /dev/null. False with a message.
  bool Start(const std::vector<std::string>& arguments, bool fed_input, std::string* error);
  // Runs "ffprobe" from PATH with these arguments to its end, its standard output in *output. False with a
  // message when it could not run or failed.
  bool Probe(const std::vector<std::string>& arguments, std::string* output, std::string* error);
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
  bool Spawn(const char* program, const std::vector<std::string>& arguments, OsChildPipe pipe, std::string* error);
  void CloseInput();
  bool Send(const void* bytes, size_t count, bool lend, std::string* error);
  const char* program_ = "ffmpeg";
  OsProcess process_ = kOsNone;
  OsPipe input_ = kOsNone;   // OsChildPipe::kInput: the child's standard input
  OsPipe output_ = kOsNone;  // OsChildPipe::kOutput: the child's standard output
  size_t input_pipe_bytes_ = 0;
  bool can_lend_ = true;
};
