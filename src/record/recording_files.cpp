/*
 * Gathers a recording in part files beside the target and lets the result take the target's name
 * once it has been muxed and checked. Create has to come first, since the later steps use the
 * descriptors and the sound stream it opens. WriteSound fills that stream during the show,
 * EndStreams adds the chapters and flushes both streams, and Finish muxes, checks and renames.
 * After a failure the part files stay until Discard, which the destructor calls too.
 */
#include "record/recording_files.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

#include "host/output_file.h"
#include "os/files.h"
#include "os/os.h"
#include "record/ffmpeg_process.h"

namespace {

// How long ffprobe may read a finished file back: the time to read it from a slow disk, and more.
int ProbeLimitS(int64_t bytes) { return static_cast<int>(10 + bytes / 10'000'000); }

}  // namespace

bool RecordingFiles::Create(const RecordFormat& format, std::string* error) {
  const std::string video_suffix = ".video" + std::string(format.extension);
  // The suffixes must match those of the part files created below and in EndStreams, the chapters'
  // included, or leftovers of an unlisted kind are not looked for.
  RemoveLeftPartFiles(target_, {format.extension, video_suffix, ".s16", ".chapters"});
  return CreatePart(format.extension, &partial_, error) && CreatePart(video_suffix, &video_part_, error) &&
         OpenPart(".s16", &audio_part_, &audio_, error);
}

uint64_t RecordingFiles::VideoBytes() const {
  uint64_t bytes = 0;
  // A size that cannot be read also gives 0, so a caller cannot tell it from an empty file.
  return OsDescriptorSize(video_part_.descriptor(), &bytes) ? bytes : 0;
}

bool RecordingFiles::WriteSound(const int16_t* samples, size_t frames, std::string* error) {
  // The unit is a whole stereo frame of 4 bytes: 480 frames are 960 samples or 1920 bytes. The
  // stream is buffered, so a full disk may show up in a later call or at the flush in EndStreams.
  if (std::fwrite(samples, 2 * sizeof(int16_t), frames, audio_) == frames) return true;
  *error = "cannot write the sound to " + audio_part_.Describe("its file") + ": " + std::strerror(errno);
  return false;
}

bool RecordingFiles::EndStreams(const std::string& chapters, std::string* error) {
  if (!OpenPart(".chapters", &chapters_part_, &chapters_, error)) return false;
  // Kept open: the final ffmpeg reads it through its descriptor.
  if (std::fwrite(chapters.data(), 1, chapters.size(), chapters_) != chapters.size() || std::fflush(chapters_) != 0) {
    *error = "cannot write the chapters to " + chapters_part_.Describe("their file") + ": " + std::strerror(errno);
    return false;
  }
  // The last samples may still sit in the stream's buffer, where ffmpeg, reading through the
  // descriptor, would not find them.
  if (std::fflush(audio_) != 0) {
    *error = "cannot write the sound to " + audio_part_.Describe("its file") + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool RecordingFiles::Finish(const RecordFormat& format, uint32_t audio_rate, uint64_t frames, std::string* problem) {
  const int video = video_part_.descriptor(), audio = audio_part_.descriptor(),
            chapters = chapters_part_.descriptor(), finished = partial_.descriptor();
  FfmpegProcess mux;
  // The descriptors go in twice, as names within the arguments and as the list for the child; keep
  // the two in step.
  if (!mux.Start(MuxArguments(format, DescriptorName(video), audio_rate, DescriptorName(audio),
                              DescriptorName(chapters), DescriptorName(finished)),
                 false, problem, {video, audio, chapters, finished}) ||
      !mux.Wait(problem))
    return false;
  if (StopSignal || !CheckFinished(frames, problem)) return false;
  // The name is renamed, not the file: it must still be ours, not a link or file someone put in its place.
  if (!partial_.StillNamed()) {
    *problem = partial_.name() + " was replaced by another file while the show ran";
    return false;
  }
  // Built before the rename, so that no call to Describe comes between a failed Replace and the
  // reading of errno.
  const std::string finished_file = partial_.Describe("the finished file");
  if (!partial_.Replace()) {
    *problem = "cannot rename " + finished_file + " to " + target_ + ": " + std::strerror(errno);
    return false;
  }
  Discard();
  return true;
}

// Reads the finished file back before it may replace the target: at least as large as the video it holds a copy
// of, every frame there, and a sound track.
bool RecordingFiles::CheckFinished(uint64_t frames, std::string* problem) {
  uint64_t finished = 0, video = 0;
  if (!OsDescriptorSize(partial_.descriptor(), &finished) || !OsDescriptorSize(video_part_.descriptor(), &video)) {
    *problem = "cannot check " + partial_.Describe("the finished file") + ": " + std::strerror(errno);
    return false;
  }
  if (finished < video) {
    *problem = partial_.Describe("the finished file") + " is shorter than its video (" + std::to_string(finished) +
               " of at least " + std::to_string(video) + " bytes)";
    return false;
  }
  std::string counts;
  FfmpegProcess probe;
  // Counting packets makes ffprobe read the streams through instead of relying on what the header
  // says. The time limit grows with the size: 2,000,000,000 bytes allow 10 + 200 = 210 seconds.
  if (!probe.Probe({"-v", "error", "-count_packets", "-show_entries", "stream=codec_type,nb_read_packets", "-of",
                    "default=nw=1:nk=1", DescriptorName(partial_.descriptor())},
                   {partial_.descriptor()}, ProbeLimitS(static_cast<int64_t>(finished)), &counts, problem))
    return false;
  // Two lines a stream: its type and its packet count.
  std::istringstream lines(counts);
  std::string type, video_packets, audio_packets, packets;
  // Output such as "video 1800 audio 1407", a word a line, is taken in pairs; the first stream of
  // each type counts and later ones are ignored.
  while (lines >> type >> packets) {
    if (type == "video" && video_packets.empty()) video_packets = packets;
    if (type == "audio" && audio_packets.empty()) audio_packets = packets;
  }
  // The frame count is compared as text and must match exactly: for 1800 frames both "1799" and
  // "1801" fail. An empty string means that no such stream was listed.
  if (video_packets == std::to_string(frames) && !audio_packets.empty() && audio_packets != "0") return true;
  *problem = partial_.Describe("the finished file") + " holds " + (video_packets.empty() ? "no" : video_packets) + " of " +
             std::to_string(frames) + " frames and " + (audio_packets.empty() ? "no" : audio_packets) +
             " sound packets";
  return false;
}

void RecordingFiles::Discard() {
  // Clearing the pointers lets Discard run again, as it does when the destructor follows a
  // successful Finish, without closing a stream twice.
  if (audio_) std::fclose(audio_);
  audio_ = nullptr;
  if (chapters_) std::fclose(chapters_);
  chapters_ = nullptr;
  for (PartFile* part : {&partial_, &video_part_, &audio_part_, &chapters_part_}) part->Discard();
}

bool RecordingFiles::CreatePart(const std::string& suffix, PartFile* part, std::string* error) {
  if (part->Create(target_, suffix, true)) return true;
  *error = "cannot create the recording's files beside " + target_ + ": " + std::strerror(errno);
  return false;
}

bool RecordingFiles::OpenPart(const std::string& suffix, PartFile* part, std::FILE** file, std::string* error) {
  // The stream is asked for once the part file exists; if it comes back null, Discard skips it.
  if (part->Create(target_, suffix, true) && (*file = part->Stream())) return true;
  *error = "cannot create the recording's files beside " + target_ + ": " + std::strerror(errno);
  return false;
}
