// A recording's files and its end. While the show runs: part files beside the target that this program creates
// itself (host/output_file.h: of no name where the system allows; the finished file, the video as its encoder
// writes it, the raw sound, at the end the chapters), reached by the children through descriptors of this
// program, never by name. At the end: the final mux of the video, the sound and the chapters into the finished
// file, the check that reads it back, and its placing at the target; a recording that does not end so leaves
// none of its files behind.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/output_file.h"
#include "record/record_formats.h"

class RecordingFiles {
 public:
  explicit RecordingFiles(std::string target) : target_(std::move(target)) {}
  RecordingFiles(const RecordingFiles&) = delete;
  RecordingFiles& operator=(const RecordingFiles&) = delete;
  ~RecordingFiles() { Discard(); }

  // Creates the finished file's, the video's and the sound's part files for a recording in this format. False
  // with a message.
  bool Create(const RecordFormat& format, std::string* error);
  // The video's part file, for its encoder, and its size so far.
  int video_descriptor() const { return video_part_.descriptor(); }
  uint64_t VideoBytes() const;
  // Appends stereo frames to the raw sound. False with a message.
  bool WriteSound(const int16_t* samples, size_t frames, std::string* error);
  // The chapters (ffmpeg's metadata text) into a part file of their own, and the sound written out: what the
  // final mux reads. False with a message.
  bool EndStreams(const std::string& chapters, std::string* error);
  // Once the video's encoder has ended: the final mux of the video, the sound at audio_rate and the chapters into
  // the finished file, which must then hold frames video frames and a sound track, and its rename to the target.
  // False with a message (the part files stay until Discard).
  bool Finish(const RecordFormat& format, uint32_t audio_rate, uint64_t frames, std::string* problem);
  // Removes every file of the recording but a target that Finish has renamed.
  void Discard();

 private:
  // Creates one of the part files and keeps it open: for ffmpeg to write (a descriptor), or for this program
  // to write and ffmpeg to read.
  bool CreatePart(const std::string& suffix, PartFile* part, std::string* error);
  bool OpenPart(const std::string& suffix, PartFile* part, std::FILE** file, std::string* error);
  bool CheckFinished(uint64_t frames, std::string* problem);

  const std::string target_;
  PartFile partial_, video_part_, audio_part_, chapters_part_;  // the finished file and the three it is made of
  std::FILE* audio_ = nullptr;     // streams to audio_part_ and chapters_part_
  std::FILE* chapters_ = nullptr;
};
