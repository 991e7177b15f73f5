#include "record/record_formats.h"

#include <iterator>

namespace {

// The largest frame of the codecs' highest levels (H.264 and VP9 level 6.2).
constexpr int kMaxSide = 16384;
constexpr int64_t kMaxPixels = 35'651'584;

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

// What video sites' published upload advice asks for (YouTube's "Recommended upload encoding settings"): H.264
// High profile in 4:2:0, two consecutive B-frames, a closed GOP of half the frame rate, the bit rate of the frame's
// class for a high frame rate (48 to 60 frames a second; 60 is, and so is 70 for this), AAC-LC at 48 kHz and
// 384 kbit/s in stereo, the index at the front, the BT.709 colours. x264's medium preset: the file's size is set by the bit
// rate, so a slower preset only buys quality.
struct UploadClass {
  int lines;  // a frame of up to this many rows
  int kbps;
};
constexpr UploadClass kUploadClasses[] = {{360, 1500}, {480, 4000}, {720, 7500}, {1080, 12000}, {1440, 24000},
                                          {2160, 68000}};

// -y: every output named to ffmpeg is a file that this program has just created for it. -xerror: the first
// error ends ffmpeg with a failure, a write error in the file's end too.
const std::vector<std::string> kQuietFfmpeg = {"-hide_banner", "-nostdin", "-nostats", "-loglevel", "error",
                                               "-xerror", "-y"};

}  // namespace

const RecordFormat* FormatOfExtension(const std::string& extension) {
  for (const RecordFormat& format : Formats())
    if (extension == format.extension) return &format;
  return nullptr;
}

std::string FormatExtensions() { return ".mp4, .mkv or .webm"; }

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

std::string FrameSizeProblem(const RecordFormat& format, int width, int height) {
  if (width == 0 || height == 0) return "the width and height must not be zero";
  if (format.yuv420 && (width % 2 || height % 2))
    return std::string(format.extension) +
           " stores colour per 2 x 2 pixels (4:2:0): the width and height must be even";
  if (width > kMaxSide || height > kMaxSide || int64_t{width} * height > kMaxPixels)
    return std::string("larger than ") + format.codec + " allows (at most " + std::to_string(kMaxSide) +
           " pixels a side and " + std::to_string(kMaxPixels) + " pixels)";
  return {};
}

std::vector<std::string> VideoEncoderArguments(const RecordFormat& format, int width, int height, int rate,
                                               const std::string& output) {
  std::vector<std::string> arguments = kQuietFfmpeg;
  arguments.insert(arguments.end(), {"-f", "rawvideo", "-pix_fmt", format.yuv420 ? "yuv420p" : "bgr0",
                                     "-video_size", std::to_string(width) + "x" + std::to_string(height),
                                     "-framerate", std::to_string(rate), "-i", "pipe:0", "-vf"});
  // Shown at 4:3: the width of a sample against its height.
  arguments.push_back("setsar=" + std::to_string(4 * height) + "/" + std::to_string(3 * width));
  arguments.insert(arguments.end(), format.video.begin(), format.video.end());
  arguments.insert(arguments.end(), {"-f", format.muxer, output});
  return arguments;
}

std::vector<std::string> MuxArguments(const RecordFormat& format, const std::string& video, uint32_t audio_rate,
                                      const std::string& sound, const std::string& chapters,
                                      const std::string& output) {
  std::vector<std::string> arguments = kQuietFfmpeg;
  arguments.insert(arguments.end(), {"-i", video, "-f", "s16le", "-ar", std::to_string(audio_rate), "-ac", "2",
                                     "-i", sound, "-f", "ffmetadata", "-i", chapters, "-map", "0:v:0", "-map",
                                     "1:a:0", "-map_chapters", "2", "-c:v", "copy"});
  arguments.insert(arguments.end(), format.sound.begin(), format.sound.end());
  arguments.insert(arguments.end(), format.mux.begin(), format.mux.end());
  arguments.insert(arguments.end(), {"-f", format.muxer, output});
  return arguments;
}
