// The recorder's host: the show without a window, on the free-running virtual clock, written as a video file with
// its music. Each retrace is a frame (or, at 60 frames a second, the retrace that a 60 Hz monitor shows at each
// frame's moment), from the clip's start to its end; the music is pulled from the player as it mixes it.
//
// Two ffmpeg steps keep the two streams apart, so no pipe can block the other: while the show runs, the frames
// go through a pipe into the first ffmpeg, which encodes the video alone, and the mix goes into a raw file beside
// it; at the end a second ffmpeg puts both together (the video copied, the sound encoded; recording_files.h).
// ffmpeg's exit status alone is not trusted (ffmpeg 5.1 ends with 0 after "Error writing trailer" on a full disk
// unless told -xerror): only a recording read back whole replaces the target.
#include "record/record_host.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <chrono>
#include <filesystem>

#include "host/show_point.h"
#include "host/framed_host.h"
#include "host/program.h"
#include "host/sound_track.h"
#include "os/files.h"
#include "os/os.h"
#include "picture/frame.h"
#include "picture/frame_painter.h"
#include "platform/clock.h"
#include "platform/program_end.h"
#include "record/ffmpeg_process.h"
#include "record/lent_frames.h"
#include "record/progress_line.h"
#include "record/record_formats.h"
#include "record/recording_files.h"
#include "record/yuv420.h"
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
// redraws only what changed, the converter converts only that (a large frame straight into the copy that is lent
// to the pipe: lent_frames.h), and a frame like the one before costs no conversion at all: the copy lent last goes
// through the pipe again and the encoder makes it a skipped frame.
constexpr int kDefaultWidth = 2 * kScreenWidth;
constexpr int kDefaultHeight = 2 * kScreenHeight;
static_assert(kDefaultWidth == kTextPixelWidth && kDefaultHeight == kTextPixelHeight);
static_assert(std::endian::native == std::endian::little, "frames go to ffmpeg as bgr0 bytes");
// After the program has ended its last picture stays on the monitor (the end screen, a message): the recording
// shows it for two more seconds of retraces.
constexpr uint64_t kHoldRetraces = 2 * kRetracesPerSecond;
// The whole recording with the default answers on the default machine, for the progress line: the show, then
// its last picture held.
constexpr uint64_t kRecordingRetraces = kShowRetraces + kHoldRetraces;
// The rate of the silent sound track of a recording without music.
constexpr uint32_t kSilentRate = 16000;

// Exit codes (sysexits): bad target, no ffmpeg, cannot create the files, failed while recording.
constexpr int kExitUsage = 64;
constexpr int kExitNoFfmpeg = 69;
constexpr int kExitCannotCreate = 73;
constexpr int kExitRecordingFailed = 74;

std::string Lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The recorder on the framed base: the show one retrace a step as fast as the encoder takes the frames, the music
// cut at each retrace. A clip is a run seen from its start (the retraces before it run unseen, the music mixed
// as far as them) that the recorder ends where the clip ends.
class RecordHost final : public FramedHost {
 public:
  RecordHost(const Options& options, std::vector<ScriptedKey> keys, bool default_keys, RecordFormat format,
             ShowPoint from, ShowPoint to)
      : FramedHost(options, std::move(keys), 0),
        default_keys_(default_keys),
        format_(std::move(format)),
        rate_(options.record_rate),
        from_(from),
        to_(to),
        files_(options.record),
        width_(options.record_width),
        height_(options.record_height),
        picture_(format_.yuv420 ? static_cast<size_t>(width_) * height_ : 0),
        lent_(width_, height_, format_.yuv420),
        progress_(OsIsTerminal(2)) {
    child_processes_ = true;
    painter_.ConfigureFilling(width_, height_);
  }

  ~RecordHost() override {
    StopStepper();
    Discard();
  }

  // Creates the recording's files and starts the video encoder. False with a message and an exit code.
  bool Open(std::string* error, int* exit_code) {
    if (!FfmpegProcess::Found("ffmpeg", error) || !FfmpegProcess::Found("ffprobe", error)) {
      *exit_code = kExitNoFfmpeg;
      return false;
    }
    if (!files_.Create(format_, error)) {
      *exit_code = kExitCannotCreate;
      return false;
    }
    const int video = files_.video_descriptor();
    if (!video_.Start(VideoEncoderArguments(format_, width_, height_, rate_, DescriptorName(video)), true, error,
                      {video})) {
      *exit_code = kExitNoFfmpeg;
      return false;
    }
    return true;
  }

  void Start() override {
    if (default_keys_) std::fprintf(stderr, "skyward: recording with music at the fastest speed (keys: y 6)\n");
    FramedHost::Start();
    started_ = std::chrono::steady_clock::now();
  }

  // The clip's start is the recording's: --record-from, not --start-at.
  void StartAt(ShowPoint /*point*/, bool /*after_answers*/) override { SeenFrom(from_); }

  int Finish(int exit_code, std::string* error) override {
    progress_.Clear();
    std::string log_error;
    // Only a clip's start can lie where the show never comes (--record-to is never before the first frame).
    if (failure_.empty() && frames_ == 0 && !options().record_from.empty())
      failure_ = options().record_to.empty()
                     ? "the show ended before --record-from " + options().record_from
                     : "no retrace of the show lies between --record-from " + options().record_from +
                           " and --record-to " + options().record_to;
    const int finished = FramedHost::Finish(exit_code, &log_error);
    // Exit codes from 128 on are a stop signal; below, the show has ended its own way and the recording shows it.
    std::string problem = failure_;
    const std::string& target = options().record;
    if (exit_code >= 128 || !failure_.empty() || !Complete(&problem)) {
      Discard();
      std::error_code ignored;
      const bool interrupted = exit_code >= 128 || StopSignal;
      *error = (interrupted ? std::string("recording interrupted") : "recording failed: " + problem) + "; " +
               target + (std::filesystem::exists(target, ignored) ? " is left as it was" : " was not written");
      return interrupted ? exit_code : kExitRecordingFailed;
    }
    const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const double show_s = static_cast<double>(retrace_) / kRetracesPerSecond;
    std::fprintf(stderr,
                 "skyward: recorded %s: %llu frames, %.1f s of video, %.1f s of show in %.1f s (%.1fx real time)\n",
                 target.c_str(), static_cast<unsigned long long>(frames_), static_cast<double>(frames_) / rate_,
                 show_s, wall_s, wall_s > 0 ? show_s / wall_s : 0.0);
    *error = log_error;
    return finished;
  }

 protected:
  // The video's frames: those painted anew, and those that repeat the frame before.
  Presented PresentedFrames() const override { return {frames_ - unchanged_frames_, unchanged_frames_}; }

  // The last picture, with DOS's prompt below a text screen, for two more seconds.
  uint64_t HoldAfterEnd(int /*exit_code*/, DisplayView /*view_left*/) override {
    return clip_ended_ ? 0 : kHoldRetraces;
  }

  // The player's mix at its own rate: the rate of the first module is the rate of the whole track.
  void OtherRate(uint32_t mix_rate_hz) override {
    progress_.Clear();
    std::fprintf(stderr, "skyward: the recording's sound runs at %u Hz; a module at %u Hz stays silent\n",
                 Track().Rate(), mix_rate_hz);
  }

  void Frame(const FrameRecord& frame) override {
    if (clip_ended_) return;
    retrace_ = frame.retrace;
    if (clip_first_ == 0) clip_first_ = frame.retrace;  // the run's first seen retrace
    if (ClipEndsAt(frame.retrace)) {
      clip_ended_ = true;
      EndProgram(0);
    }
    if (chapters_at_.empty() || Part() != chapters_at_.back().second) chapters_at_.emplace_back(frame.retrace, Part());
    WriteSound();
    // At 60 frames a second a retrace that no frame's moment falls into is left out, one in seven.
    if (frames_ * kRetracesPerSecond / rate_ <= frame.retrace - clip_first_)
      WritePicture(frame);
    else if (!PictureUnchanged())
      skipped_change_ = true;
    if (frame.retrace % 8 == 0 && progress_.Due()) ShowProgress();
    if (StopSignal) EndProgram(128 + StopSignal);  // it may have cut a write to a stalled ffmpeg short
    if (!failure_.empty()) EndProgram(kExitRecordingFailed);
  }

 private:
  // --record-to a part: the clip ends where a later part starts; a time: at the first frame after it.
  bool ClipEndsAt(uint64_t retrace) const { return to_.part >= 0 ? Part() > to_.part : retrace - 1 >= to_.frame; }

  // The chapters as ffmpeg's metadata file: one per part in the clip, from the retrace where it starts to the
  // next one's start, the last to the video's end. The time base counts both 70ths and 60ths of a second.
  std::string Chapters() const {
    constexpr uint64_t kUnitsPerSecond = 420;
    static_assert(kUnitsPerSecond % kRetracesPerSecond == 0 && kUnitsPerSecond % 60 == 0);
    const uint64_t end = frames_ * kUnitsPerSecond / static_cast<uint64_t>(rate_);
    auto units = [&](uint64_t retrace) { return (retrace - clip_first_) * (kUnitsPerSecond / kRetracesPerSecond); };
    std::string text = ";FFMETADATA1\n";
    for (size_t i = 0; i < chapters_at_.size(); ++i) {
      const uint64_t next = i + 1 < chapters_at_.size() ? units(chapters_at_[i + 1].first) : end;
      text += "[CHAPTER]\nTIMEBASE=1/" + std::to_string(kUnitsPerSecond) + "\nSTART=" +
              std::to_string(units(chapters_at_[i].first)) + "\nEND=" + std::to_string(std::min(next, end)) +
              "\ntitle=" + kShowParts[static_cast<size_t>(chapters_at_[i].second)] + "\n";
    }
    return text;
  }

  void Fail(const std::string& message) {
    if (failure_.empty()) failure_ = message;
  }

  // Paints the frame where the lent frames say (the 4:2:0 formats: into picture_, then converts what changed
  // there) when it may differ from the frame before, and lends the encoder the frame.
  void WritePicture(const FrameRecord& frame) {
    if (!failure_.empty()) return;
    std::string error;
    if (!lent_.allocated() && !lent_.Allocate(video_.InputPipeBytes(), &error)) {
      Fail(error);
      return;
    }
    if (PictureUnchanged() && !skipped_change_) {
      ++unchanged_frames_;
    } else {
      skipped_change_ = false;
      if (!format_.yuv420) {
        painter_.Paint(frame, reinterpret_cast<uint32_t*>(lent_.Next({})), width_);
        lent_.Written(painter_.Written());
      } else if (painter_.Paint(frame, picture_.data(), width_).width > 0) {
        const std::vector<PictureRect>& areas = painter_.Written();
        uint8_t* copy = lent_.Next(areas);
        const size_t pixels = picture_.size();
        yuv_converter_.Convert(picture_.data(), width_, areas, copy, copy + pixels, copy + pixels + pixels / 4);
        lent_.Written(areas);
      }
    }
    if (!video_.Lend(lent_.Last(), lent_.frame_bytes(), &error)) Fail(error);
    ++frames_;
  }

  // The progress line: how far the show has run towards the clip's end (a time) or the show's, the frames and
  // bytes written (the video so far and the clip's sound).
  void ShowProgress() {
    const uint64_t last =
        std::max(retrace_, to_.part < 0 && to_.frame != UINT64_MAX ? to_.frame : kRecordingRetraces);
    const double bytes = static_cast<double>(files_.VideoBytes()) + 4.0 * static_cast<double>(sound_frames_);
    progress_.Show(started_, retrace_, last, frames_, bytes);
  }

  // The host core's message when no key can come goes on a line of its own too.
  void WaitForKey() override {
    if (!KeysLeft()) progress_.Clear();
    FramedHost::WaitForKey();
  }

  // The show's text on standard output goes on a line of its own, above the progress line.
  void ConsoleLine(const std::string& line) override {
    progress_.Clear();
    FramedHost::ConsoleLine(line);
  }

  // The track's samples since the last frame into the sound's file (none before its rate is known).
  void WriteSound() {
    std::vector<int16_t>& samples = Track().Samples();
    std::string error;
    if (failure_.empty() && !samples.empty() && !files_.WriteSound(samples.data(), samples.size() / 2, &error))
      Fail(error);
    sound_frames_ += samples.size() / 2;
    samples.clear();
  }

  // The end: the rest of the track, the video encoder's end, then the files' end (the mux, the check, the rename).
  bool Complete(std::string* problem) {
    if (clip_first_ == 0) {
      *problem = "the recording holds no frame";
      return false;
    }
    // The track as long as the video: to the show's moment of the clip's start and frames_ at the video's rate;
    // a recording without music is silent at kSilentRate.
    const uint32_t audio_rate = Track().Rate() != 0 ? Track().Rate() : kSilentRate;
    const uint64_t rate = static_cast<uint64_t>(rate_);
    Track().UntilAudioFrames(static_cast<uint64_t>(static_cast<unsigned __int128>(audio_rate) *
                                                   ((clip_first_ - 1) * rate + frames_ * kRetracesPerSecond) /
                                                   (kRetracesPerSecond * rate)),
                             audio_rate);
    WriteSound();
    if (!failure_.empty()) {
      *problem = failure_;
      return false;
    }
    if (!files_.EndStreams(Chapters(), problem) || !video_.Wait(problem) || StopSignal) return false;
    return files_.Finish(format_, audio_rate, frames_, problem);
  }

  // Ends the encoder and removes every file of this recording but a completed target.
  void Discard() {
    video_.Kill();
    files_.Discard();
  }

  const bool default_keys_;  // no --keys: the start screen is answered "y" and "6"
  const RecordFormat format_;
  const int rate_;             // video frames a second: 70, or 60
  const ShowPoint from_, to_;  // the clip's start and end
  RecordingFiles files_;
  uint64_t retrace_ = 0;       // the last retrace
  uint64_t clip_first_ = 0;    // the clip's first retrace, once it has started
  bool clip_ended_ = false;    // the clip has ended before the show
  std::vector<std::pair<uint64_t, int>> chapters_at_;  // the retrace where each part in the clip starts
  bool skipped_change_ = false;  // a retrace left out of the video changed the picture: paint the next one
  FfmpegProcess video_;
  uint64_t sound_frames_ = 0;   // stereo frames written
  uint64_t frames_ = 0;         // video frames written
  uint64_t unchanged_frames_ = 0;  // of them, frames that repeat the one before
  const int width_, height_;    // the video's frame size
  FramePainter painter_;
  std::vector<uint32_t> picture_;  // the 4:2:0 formats: the frame as painted, bgr0 bytes, before its conversion
  LentFrames lent_;                // the frames as the encoder reads them
  YuvConverter yuv_converter_;
  ProgressLine progress_;
  std::string failure_;  // the first write error; the show ends at the next retrace
  std::chrono::steady_clock::time_point started_;
};

// Why a clip holds no frame, found before anything is written by runs of the show without output: a start that
// the show with these keys never reaches, or an end before it where one is a part and the other a time (which
// only a run can order). Empty when the clip holds frames. The machine is reset for the recording's run.
std::string ClipProblem(const Options& options, const std::vector<ScriptedKey>& keys, const ShowPoint& from,
                        const ShowPoint& to) {
  if (!from.Set()) return "";
  std::string problem;
  const PointFound start = FindShowPoint(options, keys, from);
  if (start.retrace == 0) {
    problem = "--record-from " + options.record_from + ": the show " +
              (start.waits_for_key ? "waits for a key at retrace " + std::to_string(start.last_retrace) +
                                         ", and the key script has no more keys"
                                   : "ends at retrace " + std::to_string(start.last_retrace) + ", before it gets there");
  } else if (to.Set() && (from.part < 0) != (to.part < 0)) {
    // The clip's end: the first retrace after the time, or where the part after the end's part starts.
    uint64_t end = to.frame + 1;
    if (to.part >= 0) {
      ShowPoint after;
      after.part = to.part + 1;
      end = static_cast<size_t>(after.part) < kShowParts.size() ? FindShowPoint(options, keys, after).retrace : 0;
    }
    if (end != 0 && end <= start.retrace)
      problem = "--record-to " + options.record_to + " comes before --record-from " + options.record_from +
                " (which the show reaches at retrace " + std::to_string(start.retrace) +
                "): the end must come after the start";
  }
  ResetMachine(MachineSetupOf(options));
  return problem;
}

}  // namespace

std::unique_ptr<HeadlessHost> MakeRecordHost(const Options& options, std::string* error, int* exit_code) {
  auto refuse = [&](const std::string& message) {
    *error = message;
    *exit_code = kExitUsage;
    return nullptr;
  };
  const std::string extension = Lowercase(std::filesystem::path(options.record).extension().string());
  const RecordFormat* format = FormatOfExtension(extension);
  if (!format)
    return refuse("--record " + options.record + ": " +
                  (extension.empty() ? std::string("no extension") : "unknown extension " + extension) +
                  "; the extension chooses the format: " + FormatExtensions());
  std::error_code ignored;
  if (std::filesystem::is_directory(options.record, ignored)) return refuse("--record " + options.record + " is a folder");
  if (const std::string problem = OsOutputNameProblem(options.record); !problem.empty())
    return refuse("--record " + options.record + ": " + problem);
  const bool upload = options.record_preset == "upload";
  if (upload && std::string(format->extension) != ".mp4")
    return refuse("--record-preset upload makes an .mp4; " + options.record + " is no .mp4");
  Options sized = options;
  if (upload && !options.record_size_set) {
    sized.record_width = kUploadWidth;
    sized.record_height = kUploadHeight;
  }
  if (options.record_rate == 0) sized.record_rate = upload ? kUploadRate : static_cast<int>(kRetracesPerSecond);
  ShowPoint from, to;
  if (!options.record_from.empty() && !ParseShowPoint(options.record_from, false, &from))
    return refuse("--record-from " + options.record_from + ": " + ShowPointSyntax());
  if (!options.record_to.empty() && !ParseShowPoint(options.record_to, true, &to))
    return refuse("--record-to " + options.record_to + ": " + ShowPointSyntax());
  if (const std::string empty =
          EmptyStretchProblem(options.record_from.empty() ? "" : "--record-from " + options.record_from, from,
                              "--record-to " + options.record_to, to);
      !empty.empty())
    return refuse(empty);
  const int width = sized.record_width, height = sized.record_height;
  if (const std::string bad = FrameSizeProblem(*format, width, height); !bad.empty())
    return refuse("--record-size " + std::to_string(width) + "x" + std::to_string(height) + ": " + bad);
  const bool default_keys = options.keys.empty();
  std::vector<ScriptedKey> keys = options.key_script;
  if (default_keys) ParseKeyScript("y 6", &keys, error);
  if (const std::string problem = ClipProblem(sized, keys, from, to); !problem.empty()) return refuse(problem);

  auto host = std::make_unique<RecordHost>(sized, std::move(keys), default_keys,
                                           upload ? UploadFormat(height, sized.record_rate) : *format, from, to);
  if (!host->Open(error, exit_code)) return nullptr;
  return host;
}
