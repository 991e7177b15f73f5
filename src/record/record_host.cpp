// The recorder: the show without a window, on the free-running virtual clock, written as a video file with its
// music. Every retrace is one frame at 70 frames a second; the music is pulled from the player as it mixes it.
//
// Two ffmpeg steps keep the two streams apart, so no pipe can block the other: while the show runs, the frames
// go through a pipe into the first ffmpeg, which encodes the video alone, and the mix goes into a raw file beside
// it; at the end a second ffmpeg puts both together (the video copied, the sound encoded). Everything is written
// into part files beside the target that this program creates itself (host/output_file.h: of no name where the
// system allows), and only a complete recording, checked by reading it back, is put in the target's place:
// ffmpeg's exit status alone is not trusted (ffmpeg 5.1 ends with 0 after "Error writing trailer" on a full disk
// unless told -xerror).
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
#include "host/show_point.h"
#include "host/sound_track.h"
#include "picture/frame_painter.h"
#include "platform/clock.h"
#include "platform/program_end.h"
#include "sequencer/demo.h"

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
// After the program has ended its last picture stays on the monitor (the end screen, a message): the recording
// shows it for two more seconds of retraces.
constexpr uint64_t kHoldRetraces = 2 * kRetracesPerSecond;
// The whole recording with the default answers on the default machine, for the progress line: the show, then
// its last picture held.
constexpr uint64_t kRecordingRetraces = kShowRetraces + kHoldRetraces;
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
// 48 kHz. .mkv keeps everything exactly, for editing and archiving: lossless VP9 in planar RGB (every pixel as
// shown) and FLAC at the player's own mixing rate (every sample as mixed). Chromium shows that VP9 pixel for
// pixel, and ffmpeg decodes it so; lossless H.264 in RGB is faster but shown green by Chromium, which reads its
// planes as YUV, 4:4:4 YUV is no longer exact in RGB, and Chromium plays no FFV1. x264's fastest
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
      {".mkv", "matroska", "VP9", false,
       {"-c:v", "libvpx-vp9", "-lossless", "1", "-pix_fmt", "gbrp", "-deadline", "realtime", "-cpu-used", "8",
        "-row-mt", "1", "-tile-columns", "2", "-threads", "4"},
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

// --record-preset upload, for .mp4: what video sites' published upload advice asks for (YouTube's "Recommended
// upload encoding settings"): H.264 High profile in 4:2:0, two consecutive B-frames, a closed GOP of half the
// frame rate, the bit rate of the frame's class for a high frame rate (48 to 60 frames a second; 60 and 70 are
// both), AAC-LC at 48 kHz and 384 kbit/s in stereo, the index at the front, the BT.709 colours. x264's medium
// preset: the file's size is set by the bit rate, so a slower preset only buys quality.
struct UploadClass {
  int lines;  // a frame of up to this many rows
  int kbps;
};
constexpr UploadClass kUploadClasses[] = {{360, 1500}, {480, 4000}, {720, 7500}, {1080, 12000}, {1440, 24000},
                                          {2160, 68000}};
// Without --record-size: the 4:3 frame of the sites' 1080-row class, square pixels.
constexpr int kUploadWidth = 1440, kUploadHeight = 1080;

RecordFormat UploadFormat(int height, int rate) {
  int kbps = std::end(kUploadClasses)[-1].kbps;
  for (const UploadClass& size_class : kUploadClasses) {
    if (height <= size_class.lines) {
      kbps = size_class.kbps;
      break;
    }
  }
  const std::string gop = std::to_string(rate / 2);
  return {".mp4", "mp4", "H.264", true,
          {"-c:v", "libx264", "-preset", "medium", "-profile:v", "high", "-bf", "2", "-g", gop, "-keyint_min", gop,
           "-sc_threshold", "0", "-flags", "+cgop", "-b:v", std::to_string(kbps) + "k", "-colorspace", "bt709",
           "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"},
          {"-af", "aresample=48000", "-c:a", "aac", "-profile:a", "aac_low", "-b:a", "384k"},
          {"-movflags", "+faststart"}};
}

// -y: every output named to ffmpeg is a file that this program has just created for it. -xerror: the first
// error ends ffmpeg with a failure, a write error in the file's end too.
const std::vector<std::string> kQuietFfmpeg = {"-hide_banner", "-nostdin", "-nostats", "-loglevel", "error",
                                               "-xerror", "-y"};

// How long ffprobe may read a finished file back: the time to read it from a slow disk, and more.
int ProbeLimitS(int64_t bytes) { return static_cast<int>(10 + bytes / 10'000'000); }

std::string Lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class RecordHost final : public HeadlessHost {
 public:
  RecordHost(const Options& options, std::vector<ScriptedKey> keys, bool default_keys, RecordFormat format,
             ShowPoint from, ShowPoint to)
      : HeadlessHost(options, std::move(keys)),
        default_keys_(default_keys),
        format_(std::move(format)),
        rate_(options.record_rate),
        from_(from),
        to_(to),
        target_(options.record),
        width_(options.record_width),
        height_(options.record_height),
        picture_(static_cast<size_t>(width_) * height_),
        frame_bytes_(format.yuv420 ? picture_.size() * 3 / 2 : picture_.size() * sizeof(uint32_t)),
        samples_(2 * kMixChunkFrames),
        progress_(OsIsTerminal(2)) {
    child_processes_ = true;
    painter_.ConfigureFilling(width_, height_);
    if (format_.yuv420) yuv_.resize(picture_.size() * 3 / 2);
  }

  ~RecordHost() override { Discard(); }

  // Creates the recording's files and starts the video encoder. False with a message and an exit code.
  bool Open(std::string* error, int* exit_code) {
    if (!FfmpegProcess::Found("ffmpeg", error) || !FfmpegProcess::Found("ffprobe", error)) {
      *exit_code = kExitNoFfmpeg;
      return false;
    }
    const std::string video_suffix = ".video" + std::string(format_.extension);
    RemoveLeftPartFiles(target_, {format_.extension, video_suffix, ".s16", ".chapters"});
    if (!CreatePart(format_.extension, &partial_, error) || !CreatePart(video_suffix, &video_part_, error) ||
        !OpenPart(".s16", &audio_part_, &audio_, error)) {
      *exit_code = kExitCannotCreate;
      return false;
    }
    std::vector<std::string> arguments = kQuietFfmpeg;
    const std::string size = std::to_string(width_) + "x" + std::to_string(height_);
    const std::string rate = std::to_string(rate_);
    for (const char* argument : {"-f", "rawvideo", "-pix_fmt", format_.yuv420 ? "yuv420p" : "bgr0", "-video_size",
                                 size.c_str(), "-framerate", rate.c_str(), "-i", "pipe:0", "-vf"})
      arguments.emplace_back(argument);
    // Shown at 4:3: the width of a sample against its height.
    arguments.push_back("setsar=" + std::to_string(4 * height_) + "/" + std::to_string(3 * width_));
    arguments.insert(arguments.end(), format_.video.begin(), format_.video.end());
    arguments.insert(arguments.end(), {"-f", format_.muxer, DescriptorName(video_part_.descriptor())});
    if (!video_.Start(arguments, true, error, {video_part_.descriptor()})) {
      *exit_code = kExitNoFfmpeg;
      return false;
    }
    return true;
  }

  void Start() override {
    if (default_keys_) std::fprintf(stderr, "skyward: recording with music at the fastest speed (keys: y 6)\n");
    HeadlessHost::Start();
    started_ = std::chrono::steady_clock::now();
  }

  // The player's mix is written at its own rate; the rate of the first module is the rate of the whole track.
  bool OpenSound(uint32_t mix_rate_hz, SoundMixer mixer) override {
    if (audio_rate_ == 0) audio_rate_ = mix_rate_hz;
    if (mix_rate_hz != audio_rate_) {
      ClearProgress();
      std::fprintf(stderr, "skyward: the recording's sound runs at %u Hz; a module at %u Hz stays silent\n",
                   audio_rate_, mix_rate_hz);
      return false;
    }
    WriteAudioUntil(AudioFramesAtClock(audio_rate_, ClockNs));  // silence up to this moment
    mixer_ = mixer;
    return true;
  }

  void CloseSound() override {
    if (!mixer_) return;
    WriteAudioUntil(AudioFramesAtClock(audio_rate_, ClockNs));  // the mix up to this moment
    mixer_ = nullptr;
  }

  int Finish(int exit_code, std::string* error) override {
    ClearProgress();
    std::string log_error;
    // Only a clip's start can lie where the show never comes (--record-to is never before the first frame).
    if (failure_.empty() && frames_ == 0 && !options().record_from.empty())
      failure_ = options().record_to.empty()
                     ? "the show ended before --record-from " + options().record_from
                     : "no retrace of the show lies between --record-from " + options().record_from +
                           " and --record-to " + options().record_to;
    const int finished = HeadlessHost::Finish(exit_code, &log_error);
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
    const double show_s = static_cast<double>(retrace_) / kRetracesPerSecond;
    std::fprintf(stderr,
                 "skyward: recorded %s: %llu frames, %.1f s of video, %.1f s of show in %.1f s (%.1fx real time)\n",
                 target_.c_str(), static_cast<unsigned long long>(frames_), static_cast<double>(frames_) / rate_,
                 show_s, wall_s, wall_s > 0 ? show_s / wall_s : 0.0);
    *error = log_error;
    return finished;
  }

 protected:
  // The last picture, with DOS's prompt below a text screen, for two more seconds.
  uint64_t HoldAfterEnd(int /*exit_code*/, DisplayView /*view_left*/) override {
    return clip_ended_ ? 0 : kHoldRetraces;
  }

  void Present(const FrameRecord& frame) override {
    if (clip_ended_) return;
    retrace_ = frame.retrace;
    const bool new_part = NotePart(frame.step);
    if (clip_first_ != 0 && ClipEndsAt(frame.retrace)) {
      clip_ended_ = true;
      EndProgram(0);
    }
    if (clip_first_ == 0 && ClipStartsAt(frame.retrace) && !ClipEndsAt(frame.retrace)) clip_first_ = frame.retrace;
    if (clip_first_ != 0 && (chapters_at_.empty() || new_part)) chapters_at_.emplace_back(frame.retrace, part_);
    WriteAudioUntil(AudioFramesAtVideoFrame(audio_rate_, frame.retrace - 1));
    // At 60 frames a second a retrace that no frame's moment falls into is left out, one in seven.
    if (clip_first_ != 0 && frames_ * kRetracesPerSecond / rate_ <= frame.retrace - clip_first_)
      WritePicture(frame);
    else if (!PictureUnchanged())
      skipped_change_ = true;
    if (progress_ && frame.retrace % 8 == 0) ShowProgress();
    if (StopSignal) EndProgram(128 + StopSignal);  // it may have cut a write to a stalled ffmpeg short
    if (!failure_.empty()) EndProgram(kExitRecordingFailed);
  }

 private:
  // Creates one of the recording's files for ffmpeg to write, and keeps it open: the children reach it through
  // the descriptor, never by its name. False with a message.
  bool CreatePart(const std::string& suffix, PartFile* part, std::string* error) {
    if (part->Create(target_, suffix, true)) return true;
    *error = "cannot create the recording's files beside " + target_ + ": " + std::strerror(errno);
    return false;
  }

  // Creates one of the recording's files for this program to write (and ffmpeg to read). False with a message.
  bool OpenPart(const std::string& suffix, PartFile* part, std::FILE** file, std::string* error) {
    if (part->Create(target_, suffix, true) && (*file = part->Stream())) return true;
    *error = "cannot create the recording's files beside " + target_ + ": " + std::strerror(errno);
    return false;
  }

  // The part of the show at this retrace, from the step that runs: whether a new part starts here. A part's
  // fade-out belongs to it.
  bool NotePart(const char* step) {
    const int part = PartOfStep(step, part_);
    if (part == part_) return false;
    part_ = part;
    return true;
  }
  bool ClipStartsAt(uint64_t retrace) const {
    return from_.part >= 0 ? part_ >= from_.part : from_.frame == UINT64_MAX || retrace - 1 >= from_.frame;
  }
  // --record-to a part: the clip ends where a later part starts; a time: at the first frame after it.
  bool ClipEndsAt(uint64_t retrace) const { return to_.part >= 0 ? part_ > to_.part : retrace - 1 >= to_.frame; }
  // The first stereo frame of the sound that the clip holds; none before its first retrace is known.
  uint64_t ClipAudioStart() const {
    return clip_first_ == 0 ? UINT64_MAX : AudioFramesAtVideoFrame(audio_rate_, clip_first_ - 1);
  }

  // The chapters as ffmpeg's metadata file: one per part in the clip, from the retrace where it starts to the
  // next one's start, the last to the video's end. The time base counts both 70ths and 60ths of a second.
  bool WriteChapters(std::string* problem) {
    if (!OpenPart(".chapters", &chapters_part_, &chapters_, problem)) return false;
    constexpr uint64_t kUnitsPerSecond = 420;
    static_assert(kUnitsPerSecond % kRetracesPerSecond == 0 && kUnitsPerSecond % 60 == 0);
    const uint64_t end = frames_ * kUnitsPerSecond / static_cast<uint64_t>(rate_);
    std::string text = ";FFMETADATA1\n";
    for (size_t i = 0; i < chapters_at_.size(); ++i) {
      auto units = [&](uint64_t retrace) { return (retrace - clip_first_) * (kUnitsPerSecond / kRetracesPerSecond); };
      const uint64_t next = i + 1 < chapters_at_.size() ? units(chapters_at_[i + 1].first) : end;
      text += "[CHAPTER]\nTIMEBASE=1/" + std::to_string(kUnitsPerSecond) + "\nSTART=" +
              std::to_string(units(chapters_at_[i].first)) + "\nEND=" + std::to_string(std::min(next, end)) +
              "\ntitle=" + kShowParts[static_cast<size_t>(chapters_at_[i].second)] + "\n";
    }
    // Kept open: the final ffmpeg reads it through its descriptor.
    if (std::fwrite(text.data(), 1, text.size(), chapters_) == text.size() && std::fflush(chapters_) == 0)
      return true;
    *problem = "cannot write the chapters to " + chapters_part_.Describe("their file") + ": " + std::strerror(errno);
    return false;
  }

  void Fail(const std::string& message) {
    if (failure_.empty()) failure_ = message;
  }

  void WritePicture(const FrameRecord& frame) {
    if (!failure_.empty()) return;
    bool changed = false;
    if (!PictureUnchanged() || skipped_change_) {
      skipped_change_ = false;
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

  // The progress line, rewritten in place at most five times a second: how far the show has run towards the
  // clip's end (a time) or the show's, the frames and bytes written, the time left at the speed so far.
  void ShowProgress() {
    const auto now = std::chrono::steady_clock::now();
    if (now - progress_shown_ < std::chrono::milliseconds(200)) return;
    progress_shown_ = now;
    const double wall_s = std::chrono::duration<double>(now - started_).count();
    const double show_s = static_cast<double>(retrace_) / kRetracesPerSecond;
    const uint64_t last = std::max(retrace_, to_.part < 0 && to_.frame != UINT64_MAX ? to_.frame : kRecordingRetraces);
    const double left_s = static_cast<double>(last - retrace_) / static_cast<double>(retrace_) * wall_s;
    uint64_t video = 0;
    const double bytes = (OsDescriptorSize(video_part_.descriptor(), &video) ? static_cast<double>(video) : 0) +
                         4.0 * static_cast<double>(audio_frames_ - std::min(audio_frames_, ClipAudioStart()));
    std::fprintf(stderr, "\rskyward: recording %3llu%%, %llu frames, %.1f MB, %d:%02d left, %.1fx real time\033[K",
                 static_cast<unsigned long long>(100 * retrace_ / last), static_cast<unsigned long long>(frames_),
                 bytes / 1e6, static_cast<int>(left_s + 0.5) / 60, static_cast<int>(left_s + 0.5) % 60,
                 wall_s > 0 ? show_s / wall_s : 0.0);
    progress_on_screen_ = true;
  }

  // The host core's message when no key can come goes on a line of its own too.
  void WaitForKey() override {
    if (!KeysLeft()) ClearProgress();
    HeadlessHost::WaitForKey();
  }

  // The show's text on standard output goes on a line of its own, above the progress line.
  void ConsoleLine(const std::string& line) override {
    ClearProgress();
    HeadlessHost::ConsoleLine(line);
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
      // The sound before the clip is mixed (the player's state goes on) but not written.
      const uint64_t begin = ClipAudioStart();
      const size_t skip = static_cast<size_t>(
          audio_frames_ >= begin ? 0 : std::min<uint64_t>(begin - audio_frames_, static_cast<uint64_t>(count)));
      const size_t kept = static_cast<size_t>(count) - skip;
      if (kept > 0 && std::fwrite(&samples_[2 * skip], 2 * sizeof(int16_t), kept, audio_) != kept)
        Fail("cannot write the sound to " + audio_part_.Describe("its file") + ": " + std::strerror(errno));
      audio_frames_ += static_cast<uint64_t>(count);
    }
  }

  // The end: the rest of the track, the video encoder's end, the mux, the rename.
  bool Complete(std::string* problem) {
    if (clip_first_ == 0) {
      *problem = "the recording holds no frame";
      return false;
    }
    if (audio_rate_ == 0) audio_rate_ = kSilentRate;
    // The track as long as the video: to the show's moment of the clip's start and frames_ at the video's rate.
    const uint64_t rate = static_cast<uint64_t>(rate_);
    WriteAudioUntil(static_cast<uint64_t>(static_cast<unsigned __int128>(audio_rate_) *
                                          ((clip_first_ - 1) * rate + frames_ * kRetracesPerSecond) /
                                          (kRetracesPerSecond * rate)));
    if (failure_.empty()) WriteChapters(&failure_);
    if (!failure_.empty()) {
      *problem = failure_;
      return false;
    }
    if (std::fflush(audio_) != 0) {
      *problem = "cannot write the sound to " + audio_part_.Describe("its file") + ": " + std::strerror(errno);
      return false;
    }
    const int video = video_part_.descriptor(), audio = audio_part_.descriptor(),
              chapters = chapters_part_.descriptor(), finished = partial_.descriptor();
    if (!video_.Wait(problem)) return false;
    if (StopSignal) return false;

    std::vector<std::string> arguments = kQuietFfmpeg;
    arguments.insert(arguments.end(), {"-i", DescriptorName(video), "-f", "s16le", "-ar",
                                       std::to_string(audio_rate_), "-ac", "2", "-i", DescriptorName(audio),
                                       "-f", "ffmetadata", "-i", DescriptorName(chapters), "-map", "0:v:0",
                                       "-map", "1:a:0", "-map_chapters", "2", "-c:v", "copy"});
    arguments.insert(arguments.end(), format_.sound.begin(), format_.sound.end());
    arguments.insert(arguments.end(), format_.mux.begin(), format_.mux.end());
    arguments.insert(arguments.end(), {"-f", format_.muxer, DescriptorName(finished)});
    FfmpegProcess mux;
    if (!mux.Start(arguments, false, problem, {video, audio, chapters, finished}) || !mux.Wait(problem))
      return false;
    if (StopSignal || !CheckFinished(problem)) return false;
    // The name is renamed, not the file: it must still be ours, not a link or file someone put in its place.
    if (!partial_.StillNamed()) {
      *problem = partial_.name() + " was replaced by another file while the show ran";
      return false;
    }
    const std::string finished_file = partial_.Describe("the finished file");
    if (!partial_.Replace()) {
      *problem = "cannot rename " + finished_file + " to " + target_ + ": " + std::strerror(errno);
      return false;
    }
    Discard();
    return true;
  }

  // Reads the finished file back before it may replace the target: at least as large as the video it holds a
  // copy of, every frame there, and a sound track.
  bool CheckFinished(std::string* problem) {
    uint64_t finished = 0, video = 0;
    if (!OsDescriptorSize(partial_.descriptor(), &finished) || !OsDescriptorSize(video_part_.descriptor(), &video)) {
      *problem = "cannot check " + partial_.Describe("the finished file") + ": " + std::strerror(errno);
      return false;
    }
    if (finished < video) {
      *problem = partial_.Describe("the finished file") + " is shorter than its video (" +
                 std::to_string(finished) + " of at least " + std::to_string(video) + " bytes)";
      return false;
    }
    std::string counts;
    FfmpegProcess probe;
    if (!probe.Probe({"-v", "error", "-count_packets", "-show_entries", "stream=codec_type,nb_read_packets", "-of",
                      "default=nw=1:nk=1", DescriptorName(partial_.descriptor())},
                     {partial_.descriptor()}, ProbeLimitS(finished), &counts, problem))
      return false;
    // Two lines a stream: its type and its packet count.
    std::istringstream lines(counts);
    std::string type, video_packets, audio_packets, packets;
    while (lines >> type >> packets) {
      if (type == "video" && video_packets.empty()) video_packets = packets;
      if (type == "audio" && audio_packets.empty()) audio_packets = packets;
    }
    if (video_packets == std::to_string(frames_) && !audio_packets.empty() && audio_packets != "0") return true;
    *problem = partial_.Describe("the finished file") + " holds " + (video_packets.empty() ? "no" : video_packets) +
               " of " + std::to_string(frames_) + " frames and " + (audio_packets.empty() ? "no" : audio_packets) +
               " sound packets";
    return false;
  }

  // Ends the encoder and removes every file of this recording but a completed target.
  void Discard() {
    video_.Kill();
    if (audio_) std::fclose(audio_);
    audio_ = nullptr;
    if (chapters_) std::fclose(chapters_);
    chapters_ = nullptr;
    for (PartFile* part : {&partial_, &video_part_, &audio_part_, &chapters_part_}) part->Discard();
  }

  const bool default_keys_;  // no --keys: the start screen is answered "y" and "6"
  const RecordFormat format_;
  const int rate_;                 // video frames a second: 70, or 60
  const ShowPoint from_, to_;      // the clip's start and end
  const std::string target_;
  PartFile partial_, video_part_, audio_part_, chapters_part_;  // the finished file and the three it is made of
  std::FILE* chapters_ = nullptr;  // streams to audio_part_ and chapters_part_ (audio_)
  int part_ = 0;                   // the part of the show at the last retrace (kShowParts)
  uint64_t retrace_ = 0;           // the last retrace
  uint64_t clip_first_ = 0;        // the clip's first retrace, once it has started
  bool clip_ended_ = false;        // the clip has ended before the show
  std::vector<std::pair<uint64_t, int>> chapters_at_;  // the retrace where each part in the clip starts
  bool skipped_change_ = false;    // a retrace left out of the video changed the picture: paint the next one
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

std::unique_ptr<HeadlessHost> MakeRecordHost(const Options& options, std::string* error, int* exit_code) {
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
  std::string bad;
  std::error_code ignored;
  if (std::filesystem::is_directory(options.record, ignored)) {
    *error = "--record " + options.record + " is a folder";
    *exit_code = kExitUsage;
    return nullptr;
  }
  if (const std::string problem = OsOutputNameProblem(options.record); !problem.empty()) {
    *error = "--record " + options.record + ": " + problem;
    *exit_code = kExitUsage;
    return nullptr;
  }
  const bool upload = options.record_preset == "upload";
  if (upload && std::string(format->extension) != ".mp4") {
    *error = "--record-preset upload makes an .mp4; " + options.record + " is no .mp4";
    *exit_code = kExitUsage;
    return nullptr;
  }
  Options sized = options;
  if (upload && !options.record_size_set) {
    sized.record_width = kUploadWidth;
    sized.record_height = kUploadHeight;
  }
  ShowPoint from, to;
  if (!options.record_from.empty() && !ParseShowPoint(options.record_from, false, &from))
    bad = ShowPointProblem("--record-from", options.record_from);
  else if (!options.record_to.empty() && !ParseShowPoint(options.record_to, true, &to))
    bad = ShowPointProblem("--record-to", options.record_to);
  if (!bad.empty()) {
    *error = bad;
    *exit_code = kExitUsage;
    return nullptr;
  }
  if ((from.part >= 0 && to.part >= 0 && to.part < from.part) ||
      (from.part < 0 && to.part < 0 && to.frame <= (from.frame == UINT64_MAX ? 0 : from.frame))) {
    *error = "--record-to " + options.record_to + " comes before " +
             (options.record_from.empty() ? "the start" : "--record-from " + options.record_from) + ": no video";
    *exit_code = kExitUsage;
    return nullptr;
  }
  const int width = sized.record_width, height = sized.record_height;
  const std::string size = "--record-size " + std::to_string(width) + "x" + std::to_string(height) + ": ";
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

  auto host = std::make_unique<RecordHost>(sized, std::move(keys), default_keys,
                                           upload ? UploadFormat(height, options.record_rate) : *format, from, to);
  if (!host->Open(error, exit_code)) return nullptr;
  return host;
}
