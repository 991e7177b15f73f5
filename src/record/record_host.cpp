// The recorder: the show without a window, on the free-running virtual clock, written as a video file with its
// music. Every retrace is one frame at 70 frames a second; the music is pulled from the player as it mixes it.
//
// Two ffmpeg steps keep the two streams apart, so no pipe can block the other: while the show runs, the frames
// go through a pipe into the first ffmpeg, which encodes the video alone, and the mix goes into a raw file beside
// it; at the end a second ffmpeg puts both together (the video copied, the sound encoded). Everything is written
// under hidden names beside the target that this program creates itself, and only a complete recording, checked
// by reading it back, is renamed to the target's name: ffmpeg's exit status alone is not trusted (ffmpeg 5.1
// ends with 0 after "Error writing trailer" on a full disk unless told -xerror).
#include "record/record_host.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "os/files.h"
#include "os/os.h"
#include "record/ffmpeg_process.h"
#include "record/yuv420.h"
#include "picture/frame.h"
#include "host/output_file.h"
#include "picture/frame_painter.h"
#include "platform/clock.h"
#include "platform/program_end.h"

namespace {

// The frame: by default 640 x 400, the text screen pixel for pixel and the 320 x 200 graphics doubled in both
// directions, stored with a sample aspect ratio of 5:6 so that players show it at 4:3, as the monitor did. Every
// graphics pixel stays a whole 2 x 2 block (in 4:2:0 video exactly one chroma sample) and no row is taller than
// another. Any other size (--record-size) is filled by the window's sharp scaling, with the sample aspect ratio
// that makes it 4:3 again.
//
// The recorder paints and converts the frames itself and hands ffmpeg finished pictures in the encoder's own
// pixel format (4:2:0 for .mp4 and .webm, 32-bit RGB for .mkv), so ffmpeg's single-threaded filter graph has
// nothing to do: scaling 320 x 200 to 1440 x 1080 there alone runs at under three times real time. The painter
// redraws only the rows that changed and a frame like the one before costs no conversion at all; its bytes go
// through the pipe again and the encoder makes it a skipped frame.
constexpr int kDefaultWidth = 2 * kScreenWidth;
constexpr int kDefaultHeight = 2 * kScreenHeight;
static_assert(kDefaultWidth == kTextPixelWidth && kDefaultHeight == kTextPixelHeight);
static_assert(std::endian::native == std::endian::little, "frames go to ffmpeg as bgr0 bytes");
// The largest frame of the codecs' highest levels (H.264 and VP9 level 6.2).
constexpr int kMaxSide = 16384;
constexpr int64_t kMaxPixels = 35'651'584;
// The whole show with the default answers, for the progress line: its retraces and the two seconds of the last
// picture.
constexpr uint64_t kShowFrames = 20729;

// After the program has ended its last picture stays on the monitor (the end screen, a message): the recording
// shows it for two more seconds of retraces.
constexpr uint64_t kHoldRetraces = 2 * kRetracesPerSecond;
// The rate of the silent sound track of a recording without music.
constexpr uint32_t kSilentRate = 16000;
constexpr int kMixChunkFrames = 4096;

// Exit codes (sysexits): bad target, no ffmpeg, cannot create the files, failed while recording.
constexpr int kExitUsage = 64;
constexpr int kExitNoFfmpeg = 69;
constexpr int kExitCannotCreate = 73;
constexpr int kExitRecordingFailed = 74;

struct RecordFormat {
  const char* extension;
  const char* muxer;
  const char* codec;  // for messages
  bool yuv420;        // the frames go as 4:2:0 (even sizes only), else as bgr0
  std::vector<std::string> video;
  std::vector<std::string> sound;
  std::vector<std::string> mux;
};

// .mp4 and .webm are for watching and sharing: H.264 or VP9 in 4:2:0 with the BT.709 colours, the sound at
// 48 kHz. .mkv keeps everything exactly: lossless H.264 in RGB (every pixel as shown; faster and smaller than
// FFV1 on these flat pictures) and FLAC at the player's own mixing rate (every sample as mixed). x264's fastest
// preset, measured over the whole show: veryfast made a file a third the size at less than half the speed; four
// threads were faster than x264's own choice (one and a half per processor) on 2 and on 15 processors. A
// constant quantizer of 20 looks as good as a constant quality (crf) of 18 (sampled frames at 40 to 52 dB
// against the lossless recording, the worst a little better), makes a file 7 % larger and spares x264 the
// analysis of each frame that the quality rule needs: a quarter of the encoder's time.
const std::vector<RecordFormat>& Formats() {
  static const std::vector<RecordFormat> formats = {
      {".mp4", "mp4", "H.264", true,
       {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "20", "-threads", "4", "-colorspace", "bt709",
        "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"},
       {"-af", "aresample=48000", "-c:a", "aac", "-b:a", "192k"},
       {"-movflags", "+faststart"}},
      {".mkv", "matroska", "H.264", false,
       {"-c:v", "libx264rgb", "-preset", "ultrafast", "-qp", "0", "-threads", "4"},
       {"-c:a", "flac"},
       {}},
      {".webm", "webm", "VP9", true,
       {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1", "-crf", "24", "-b:v",
        "0", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"},
       {"-af", "aresample=48000", "-c:a", "libopus", "-b:a", "160k"},
       {}},
  };
  return formats;
}

// -y: every output named to ffmpeg is a file that this program has just created for it. -xerror: the first
// error ends ffmpeg with a failure, a write error in the file's end too.
const std::vector<std::string> kQuietFfmpeg = {"-hide_banner", "-nostdin", "-nostats", "-loglevel", "error",
                                               "-xerror", "-y"};

// How long ffprobe may read a finished file back: the time to read it from a slow disk, and more.
int ProbeLimitS(int64_t bytes) { return static_cast<int>(10 + bytes / 10'000'000); }

// The video's time 0 is retrace 1, the first frame; the sound at video time t is the sound of virtual time
// t + 1/70 s, so a frame and the mix of its moment lie at the same place in the file.
uint64_t AudioFramesAtVideoFrame(uint32_t rate, uint64_t video_frame) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(rate) * video_frame / kRetracesPerSecond);
}
uint64_t AudioFramesAtClock(uint32_t rate, uint64_t clock_ns) {
  const unsigned __int128 seventieths = static_cast<unsigned __int128>(clock_ns) * kRetracesPerSecond;
  if (seventieths <= 1'000'000'000u) return 0;
  return static_cast<uint64_t>(rate * (seventieths - 1'000'000'000u) / (kRetracesPerSecond * 1'000'000'000u));
}

std::string Lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class RecordHost final : public HostBase {
 public:
  RecordHost(const Options& options, std::vector<ScriptedKey> keys, bool default_keys, const RecordFormat& format)
      : HostBase(options, std::move(keys)),
        default_keys_(default_keys),
        format_(format),
        target_(options.record),
        width_(options.record_width),
        height_(options.record_height),
        picture_(static_cast<size_t>(width_) * height_),
        frame_bytes_(format.yuv420 ? picture_.size() * 3 / 2 : picture_.size() * sizeof(uint32_t)),
        samples_(2 * kMixChunkFrames),
        progress_(OsIsTerminal(2)) {
    child_processes_ = true;
    painter_.ConfigureFilling(width_, height_);
    if (format.yuv420) yuv_.resize(picture_.size() * 3 / 2);
  }

  ~RecordHost() override { Discard(); }

  // Creates the recording's files and starts the video encoder. False with a message and an exit code.
  bool Open(std::string* error, int* exit_code) {
    if (!FfmpegProcess::Found("ffmpeg", error) || !FfmpegProcess::Found("ffprobe", error)) {
      *exit_code = kExitNoFfmpeg;
      return false;
    }
    if (!CreatePart(format_.extension, &partial_, &partial_fd_, error) ||
        !CreatePart(".video" + std::string(format_.extension), &video_path_, &video_fd_, error)) {
      *exit_code = kExitCannotCreate;
      return false;
    }
    const int audio = CreatePartFile(target_, ".s16", &audio_path_);
    audio_ = audio >= 0 ? OsWriteStream(audio) : nullptr;
    if (!audio_) {
      *error = "cannot create the recording's files beside " + target_ + ": " + std::strerror(errno);
      if (audio >= 0) OsClose(audio);
      *exit_code = kExitCannotCreate;
      return false;
    }
    std::vector<std::string> arguments = kQuietFfmpeg;
    const std::string size = std::to_string(width_) + "x" + std::to_string(height_);
    for (const char* argument : {"-f", "rawvideo", "-pix_fmt", format_.yuv420 ? "yuv420p" : "bgr0", "-video_size",
                                 size.c_str(), "-framerate", "70", "-i", "pipe:0", "-vf"})
      arguments.emplace_back(argument);
    // Shown at 4:3: the width of a sample against its height.
    arguments.push_back("setsar=" + std::to_string(4 * height_) + "/" + std::to_string(3 * width_));
    arguments.insert(arguments.end(), format_.video.begin(), format_.video.end());
    arguments.insert(arguments.end(), {"-f", format_.muxer, DescriptorName(video_fd_)});
    if (!video_.Start(arguments, true, error, {video_fd_})) {
      *exit_code = kExitNoFfmpeg;
      return false;
    }
    return true;
  }

  void Start() override {
    if (default_keys_) std::fprintf(stderr, "skyward: recording with music at the fastest speed (keys: y 6)\n");
    HostBase::Start();
    started_ = std::chrono::steady_clock::now();
  }

  // The player's mix is written at its own rate; the rate of the first module is the rate of the whole track.
  bool StartSound(uint32_t mix_rate_hz, SoundMixer mixer) override {
    if (audio_rate_ == 0) audio_rate_ = mix_rate_hz;
    if (mix_rate_hz != audio_rate_) {
      std::fprintf(stderr, "skyward: the recording's sound runs at %u Hz; a module at %u Hz stays silent\n",
                   audio_rate_, mix_rate_hz);
      return false;
    }
    WriteAudioUntil(AudioFramesAtClock(audio_rate_, ClockNs));  // silence up to this moment
    mixer_ = mixer;
    return true;
  }

  void StopSound() override {
    if (!mixer_) return;
    WriteAudioUntil(AudioFramesAtClock(audio_rate_, ClockNs));  // the mix up to this moment
    mixer_ = nullptr;
  }

  int Finish(int exit_code, std::string* error) override {
    ClearProgress();
    std::string log_error;
    const int finished = HostBase::Finish(exit_code, &log_error);
    // Exit codes from 128 on are a stop signal; below, the show has ended its own way and the recording shows it.
    std::string problem = failure_;
    if (exit_code >= 128 || !failure_.empty() || !Complete(&problem)) {
      Discard();
      std::error_code ignored;
      const bool interrupted = exit_code >= 128 || StopSignal;
      *error = (interrupted ? std::string("recording interrupted") : "recording failed: " + problem) + "; " +
               target_ + (std::filesystem::exists(target_, ignored) ? " is left as it was" : " was not written");
      return interrupted ? exit_code : kExitRecordingFailed;
    }
    const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const double show_s = static_cast<double>(frames_) / kRetracesPerSecond;
    std::fprintf(stderr, "skyward: recorded %s: %llu frames, %.1f s of show in %.1f s (%.1fx real time)\n",
                 target_.c_str(), static_cast<unsigned long long>(frames_), show_s, wall_s,
                 wall_s > 0 ? show_s / wall_s : 0.0);
    *error = log_error;
    return finished;
  }

 protected:
  // The last picture, with DOS's prompt below a text screen, for two more seconds.
  uint64_t HoldAfterEnd(DisplayView /*view_left*/) override { return kHoldRetraces; }

  void Present(const FrameRecord& frame) override {
    WriteAudioUntil(AudioFramesAtVideoFrame(audio_rate_, frame.retrace - 1));
    WritePicture(frame);
    if (StopSignal) EndProgram(128 + StopSignal);  // it may have cut a write to a stalled ffmpeg short
    if (!failure_.empty()) EndProgram(kExitRecordingFailed);
  }

 private:
  // Creates one of the recording's hidden files for ffmpeg to write, and keeps it open: the children reach it
  // through the descriptor, never by its name. False with a message.
  bool CreatePart(const std::string& suffix, std::string* path, int* descriptor, std::string* error) {
    *descriptor = CreatePartFile(target_, suffix, path);
    if (*descriptor < 0) {
      path->clear();
      *error = "cannot create the recording's files beside " + target_ + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }

  void Fail(const std::string& message) {
    if (failure_.empty()) failure_ = message;
  }

  void WritePicture(const FrameRecord& frame) {
    if (!failure_.empty()) return;
    bool changed = false;
    if (!PictureUnchanged()) {
      changed = painter_.Paint(frame, picture_.data(), width_).width > 0;
      if (format_.yuv420 && changed) {
        const size_t pixels = picture_.size();
        yuv_converter_.Convert(picture_.data(), width_, painter_.Written(), yuv_.data(), &yuv_[pixels],
                               &yuv_[pixels + pixels / 4]);
      }
    }
    std::string error;
    const uint8_t* lent = LentFrame(changed);
    if (lent && !video_.Lend(lent, frame_bytes_, &error)) Fail(error);
    ++frames_;
    if (progress_ && frames_ % 8 == 0) ShowProgress();
  }

  // The frame to lend to the encoder's pipe: a copy of the finished frame in the next of the lent copies when it
  // changed (the first frame always does), else the copy lent last once more. A copy is written again only
  // after the frames lent since have filled the pipe, so ffmpeg has read all of it by then. Null (and the
  // recording failed) when the copies find no memory.
  const uint8_t* LentFrame(bool changed) {
    if (!lent_) {
      const size_t page = OsPageBytes();
      lent_stride_ = (frame_bytes_ + page - 1) / page * page;
      const size_t copies = 1 + (video_.InputPipeBytes() + lent_stride_ - 1) / lent_stride_;
      lent_.reset(static_cast<uint8_t*>(OsAllocatePages(copies * lent_stride_)));
      if (!lent_) {
        Fail("not enough memory for " + std::to_string(copies) + " frames of " + std::to_string(width_) + " x " +
             std::to_string(height_));
        return nullptr;
      }
      lent_copies_ = copies;
      lent_index_ = copies - 1;
      changed = true;
    }
    uint8_t* copy = lent_.get() + lent_index_ * lent_stride_;
    if (changed) {
      lent_index_ = (lent_index_ + 1) % lent_copies_;
      copy = lent_.get() + lent_index_ * lent_stride_;
      std::memcpy(copy, format_.yuv420 ? yuv_.data() : reinterpret_cast<const uint8_t*>(picture_.data()),
                  frame_bytes_);
    }
    return copy;
  }

  // The progress line, rewritten in place at most five times a second.
  void ShowProgress() {
    const auto now = std::chrono::steady_clock::now();
    if (now - progress_shown_ < std::chrono::milliseconds(200)) return;
    progress_shown_ = now;
    const double wall_s = std::chrono::duration<double>(now - started_).count();
    const double show_s = static_cast<double>(frames_) / kRetracesPerSecond;
    std::fprintf(stderr, "\rskyward: recording %3llu%%, %llu frames, %.1fx real time\033[K",
                 static_cast<unsigned long long>(std::min<uint64_t>(100, 100 * frames_ / kShowFrames)),
                 static_cast<unsigned long long>(frames_), wall_s > 0 ? show_s / wall_s : 0.0);
    progress_on_screen_ = true;
  }

  void ClearProgress() {
    if (progress_on_screen_) std::fputs("\r\033[K", stderr);
    progress_on_screen_ = false;
  }

  // Writes the track up to total stereo frames: the mix while a module plays, silence otherwise. Before the
  // track's rate is known (no module yet) nothing is written; the silence is written when it is.
  void WriteAudioUntil(uint64_t total) {
    while (audio_rate_ != 0 && audio_frames_ < total && failure_.empty()) {
      const int count = static_cast<int>(std::min<uint64_t>(total - audio_frames_, kMixChunkFrames));
      if (mixer_)
        mixer_(samples_.data(), count);
      else
        std::fill_n(samples_.begin(), 2 * count, int16_t{0});
      if (std::fwrite(samples_.data(), 2 * sizeof(int16_t), static_cast<size_t>(count), audio_) !=
          static_cast<size_t>(count))
        Fail("cannot write the sound to " + audio_path_ + ": " + std::strerror(errno));
      audio_frames_ += static_cast<uint64_t>(count);
    }
  }

  // The end: the rest of the track, the video encoder's end, the mux, the rename.
  bool Complete(std::string* problem) {
    if (audio_rate_ == 0) audio_rate_ = kSilentRate;
    WriteAudioUntil(AudioFramesAtVideoFrame(audio_rate_, frames_));
    if (!failure_.empty()) {
      *problem = failure_;
      return false;
    }
    if (std::fflush(audio_) != 0) {
      *problem = "cannot write the sound to " + audio_path_ + ": " + std::strerror(errno);
      return false;
    }
    const int audio = fileno(audio_);
    if (!video_.Wait(problem)) return false;
    if (StopSignal) return false;

    std::vector<std::string> arguments = kQuietFfmpeg;
    arguments.insert(arguments.end(), {"-i", DescriptorName(video_fd_), "-f", "s16le", "-ar",
                                       std::to_string(audio_rate_), "-ac", "2", "-i", DescriptorName(audio),
                                       "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"});
    arguments.insert(arguments.end(), format_.sound.begin(), format_.sound.end());
    arguments.insert(arguments.end(), format_.mux.begin(), format_.mux.end());
    arguments.insert(arguments.end(), {"-f", format_.muxer, DescriptorName(partial_fd_)});
    FfmpegProcess mux;
    if (!mux.Start(arguments, false, problem, {video_fd_, audio, partial_fd_}) || !mux.Wait(problem)) return false;
    if (StopSignal || !CheckFinished(problem)) return false;
    // The name is renamed, not the file: it must still be ours, not a link or file someone put in its place.
    if (!OsNamesDescriptor(partial_, partial_fd_)) {
      *problem = partial_ + " was replaced by another file while the show ran";
      return false;
    }
    if (!OsReplace(partial_, target_)) {
      *problem = "cannot rename " + partial_ + " to " + target_ + ": " + std::strerror(errno);
      return false;
    }
    partial_.clear();  // now the target
    Discard();
    return true;
  }

  // Reads the finished file back before it may replace the target: at least as large as the video it holds a
  // copy of, every frame there, and a sound track.
  bool CheckFinished(std::string* problem) {
    uint64_t finished = 0, video = 0;
    if (!OsDescriptorSize(partial_fd_, &finished) || !OsDescriptorSize(video_fd_, &video)) {
      *problem = "cannot check " + partial_ + ": " + std::strerror(errno);
      return false;
    }
    if (finished < video) {
      *problem = "the finished file " + partial_ + " is shorter than its video (" +
                 std::to_string(finished) + " of at least " + std::to_string(video) + " bytes)";
      return false;
    }
    std::string counts;
    FfmpegProcess probe;
    if (!probe.Probe({"-v", "error", "-count_packets", "-show_entries", "stream=codec_type,nb_read_packets", "-of",
                      "default=nw=1:nk=1", DescriptorName(partial_fd_)},
                     {partial_fd_}, ProbeLimitS(finished), &counts, problem))
      return false;
    // Two lines a stream: its type and its packet count.
    std::istringstream lines(counts);
    std::string type, video_packets, audio_packets, packets;
    while (lines >> type >> packets) {
      if (type == "video" && video_packets.empty()) video_packets = packets;
      if (type == "audio" && audio_packets.empty()) audio_packets = packets;
    }
    if (video_packets == std::to_string(frames_) && !audio_packets.empty() && audio_packets != "0") return true;
    *problem = "the finished file " + partial_ + " holds " + (video_packets.empty() ? "no" : video_packets) +
               " of " + std::to_string(frames_) + " frames and " + (audio_packets.empty() ? "no" : audio_packets) +
               " sound packets";
    return false;
  }

  // Ends the encoder and removes every file of this recording but a completed target.
  void Discard() {
    video_.Kill();
    if (audio_) std::fclose(audio_);
    audio_ = nullptr;
    for (int* descriptor : {&partial_fd_, &video_fd_}) {
      if (*descriptor >= 0) OsClose(*descriptor);
      *descriptor = -1;
    }
    for (std::string* path : {&partial_, &video_path_, &audio_path_}) {
      if (!path->empty()) OsRemove(*path);
      path->clear();
    }
  }

  const bool default_keys_;  // no --keys: the start screen is answered "y" and "6"
  const RecordFormat& format_;
  const std::string target_;
  std::string partial_, video_path_, audio_path_;  // the hidden files, once created
  int partial_fd_ = -1, video_fd_ = -1;            // and the descriptors of the first two (audio_ the third's)
  FfmpegProcess video_;
  std::FILE* audio_ = nullptr;
  uint32_t audio_rate_ = 0;     // 0 until the first module starts
  uint64_t audio_frames_ = 0;   // stereo frames written
  SoundMixer mixer_ = nullptr;  // while a module plays
  uint64_t frames_ = 0;         // video frames written
  const int width_, height_;    // the video's frame size
  FramePainter painter_;
  std::vector<uint32_t> picture_;  // the frame as painted, bgr0 bytes
  std::vector<uint8_t> yuv_;       // the frame in 4:2:0: the luma, blue and red planes
  const size_t frame_bytes_;       // a frame as the encoder reads it
  struct FreeLent {
    void operator()(uint8_t* bytes) const { OsFreePages(bytes); }
  };
  std::unique_ptr<uint8_t[], FreeLent> lent_;  // the lent copies, page-aligned, lent_stride_ bytes apart
  size_t lent_stride_ = 0, lent_copies_ = 0, lent_index_ = 0;
  YuvConverter yuv_converter_;
  std::vector<int16_t> samples_;
  const bool progress_;            // standard error is a terminal
  bool progress_on_screen_ = false;
  std::chrono::steady_clock::time_point progress_shown_;
  std::string failure_;  // the first write error; the show ends at the next retrace
  std::chrono::steady_clock::time_point started_;
};

}  // namespace

std::unique_ptr<HostBase> MakeRecordHost(const Options& options, std::string* error, int* exit_code) {
  const std::string extension = Lowercase(std::filesystem::path(options.record).extension().string());
  const auto& formats = Formats();
  const auto format = std::find_if(formats.begin(), formats.end(),
                                   [&](const RecordFormat& f) { return extension == f.extension; });
  if (format == formats.end()) {
    *error = "--record " + options.record + ": " +
             (extension.empty() ? std::string("no extension") : "unknown extension " + extension) +
             "; the extension chooses the format: .mp4, .mkv or .webm";
    *exit_code = kExitUsage;
    return nullptr;
  }
  std::error_code ignored;
  if (std::filesystem::is_directory(options.record, ignored)) {
    *error = "--record " + options.record + " is a folder";
    *exit_code = kExitUsage;
    return nullptr;
  }
  const int width = options.record_width, height = options.record_height;
  const std::string size = "--record-size " + std::to_string(width) + "x" + std::to_string(height) + ": ";
  std::string bad;
  if (width == 0 || height == 0)
    bad = size + "the width and height must not be zero";
  else if (format->yuv420 && (width % 2 || height % 2))
    bad = size + format->extension + " stores colour per 2 x 2 pixels (4:2:0): the width and height must be even";
  else if (width > kMaxSide || height > kMaxSide || int64_t{width} * height > kMaxPixels)
    bad = size + "larger than " + format->codec + " allows (at most " + std::to_string(kMaxSide) +
          " pixels a side and " + std::to_string(kMaxPixels) + " pixels)";
  if (!bad.empty()) {
    *error = bad;
    *exit_code = kExitUsage;
    return nullptr;
  }
  const bool default_keys = options.keys.empty();
  std::vector<ScriptedKey> keys = options.key_script;
  if (default_keys) ParseKeyScript("y 6", &keys, error);

  auto host = std::make_unique<RecordHost>(options, std::move(keys), default_keys, *format);
  if (!host->Open(error, exit_code)) return nullptr;
  return host;
}
