// The recorder's formats and ffmpeg's arguments for them: each extension's muxer, video and sound encoders and
// mux settings (fast to make, or lossless), the upload preset for video sites (--record-preset upload), the frame
// sizes that the codecs take, and the argument lists of the video encoder and of the final mux.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RecordFormat {
  const char* extension;
  const char* muxer;
  const char* codec;  // for messages
  bool yuv420;        // the frames go as 4:2:0 (even sizes only), else as bgr0
  std::vector<std::string> video;
  std::vector<std::string> sound;
  std::vector<std::string> mux;
};

// The format of a target's extension (in lower case), or nullptr for an extension that chooses none.
const RecordFormat* FormatOfExtension(const std::string& extension);
// The extensions that choose a format, for messages: ".mp4, .mkv or .webm".
std::string FormatExtensions();

// --record-preset upload: an .mp4 for a frame of this height at this rate, as video sites ask for it.
RecordFormat UploadFormat(int height, int rate);
// Its frame without --record-size: the 4:3 frame of the sites' 1080-row class, square pixels. Its rate without
// --record-rate: 60 frames a second, the highest that the sites list (--record-rate 70 keeps every retrace).
constexpr int kUploadWidth = 1440, kUploadHeight = 1080;
constexpr int kUploadRate = 60;

// Why the codec of the format cannot take frames of this size (a message without the option), or empty.
std::string FrameSizeProblem(const RecordFormat& format, int width, int height);

// The first ffmpeg: the raw frames from its standard input (width x height at rate frames a second, shown at
// 4:3), encoded into the file that output names for it.
std::vector<std::string> VideoEncoderArguments(const RecordFormat& format, int width, int height, int rate,
                                               const std::string& output);
// The final ffmpeg: the video copied, the raw stereo sound at audio_rate encoded, the chapters from ffmpeg's
// metadata file, into the file that output names.
std::vector<std::string> MuxArguments(const RecordFormat& format, const std::string& video, uint32_t audio_rate,
                                      const std::string& sound, const std::string& chapters,
                                      const std::string& output);
