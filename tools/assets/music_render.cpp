// Preview of a module: one pass through the song, mixed by libxmp as the show's player mixes it.
#include <xmp.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "music.h"

namespace {

void PutLittle(std::vector<char>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// The 44-byte header of a 16-bit stereo PCM WAV file.
std::vector<char> WavHeader(int rate_hz, size_t data_bytes) {
  std::vector<char> header;
  const auto text = [&](const char* four) { header.insert(header.end(), four, four + 4); };
  text("RIFF");
  PutLittle(header, static_cast<uint32_t>(36 + data_bytes), 4);
  text("WAVE");
  text("fmt ");
  PutLittle(header, 16, 4);
  PutLittle(header, 1, 2);  // PCM
  PutLittle(header, 2, 2);  // stereo
  PutLittle(header, static_cast<uint32_t>(rate_hz), 4);
  PutLittle(header, static_cast<uint32_t>(rate_hz * 4), 4);
  PutLittle(header, 4, 2);
  PutLittle(header, 16, 2);
  text("data");
  PutLittle(header, static_cast<uint32_t>(data_bytes), 4);
  return header;
}

}  // namespace

bool RenderModuleWav(const std::vector<uint8_t>& module, const std::string& path, int rate_hz,
                     std::string* error) {
  // A module that never loops back still ends here: an hour of frames is far past any song of the show.
  constexpr int kMaxSeconds = 3600;
  xmp_context context = xmp_create_context();
  if (xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size())) != 0) {
    xmp_free_context(context);
    *error = "the module does not load";
    return false;
  }
  if (xmp_start_player(context, rate_hz, 0) != 0) {
    xmp_release_module(context);
    xmp_free_context(context);
    *error = "the player does not start at " + std::to_string(rate_hz) + " Hz";
    return false;
  }
  // The mix comes in the machine's byte order; the file holds little-endian samples.
  std::vector<char> audio;
  xmp_frame_info frame;
  while (xmp_play_frame(context) == 0) {
    xmp_get_frame_info(context, &frame);
    if (frame.loop_count > 0 || audio.size() > static_cast<size_t>(kMaxSeconds) * rate_hz * 4) break;
    const int16_t* samples = static_cast<const int16_t*>(frame.buffer);
    for (int i = 0; i < frame.buffer_size / 2; ++i) PutLittle(audio, static_cast<uint16_t>(samples[i]), 2);
  }
  xmp_end_player(context);
  xmp_release_module(context);
  xmp_free_context(context);

  const std::vector<char> header = WavHeader(rate_hz, audio.size());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  out.write(audio.data(), static_cast<std::streamsize>(audio.size()));
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}
