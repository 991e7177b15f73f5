#include "libretro_host.h"

#include "display/vga.h"
#include "platform/clock.h"

LibretroHost::LibretroHost(const Options& options, std::vector<ScriptedKey> keys)
    : HeadlessHost(options, std::move(keys)), pixels_(kTextPixelWidth * kTextPixelHeight) {
  painter_.ConfigureFilling(width_, height_);
}

void LibretroHost::Present(const FrameRecord& frame) {
  track_.UntilRetrace(frame.retrace);
  if (PictureUnchanged()) return;
  const int width = FrameWidth(frame), height = FrameHeight(frame);
  if (width != width_ || height != height_) {  // a mode change: the next paint draws all of it
    width_ = width;
    height_ = height;
    painter_.ConfigureFilling(width, height);
  }
  // 0xAARRGGBB is XRGB8888 with the frontend ignoring the top byte.
  changed_ |= painter_.Paint(frame, pixels_.data(), width).width > 0;
}

void LibretroHost::ConsoleLine(const std::string& line) {
  last_line_ = line;
  messages_.emplace_back(0, line);
}

bool LibretroHost::StartSound(uint32_t mix_rate_hz, SoundMixer mixer) {
  if (track_.Start(mix_rate_hz, mixer)) return true;
  messages_.emplace_back(1, "a module asks for another mixing rate than the music before it; it plays silent");
  return false;
}

uint64_t LibretroHost::HoldAfterEnd(int exit_code, DisplayView /*view_left*/) {
  // The run-time error's message is the console's last row, as on the screen.
  if (exit_code != 0)
    messages_.emplace_back(1, "the show ended with exit code " + std::to_string(exit_code) + ": " + last_line_ +
                                  " (the picture stays until the core is reset)");
  return kHoldForever;
}
