#include "libretro_host.h"

#include <cstring>

#include "display/console.h"
#include "display/vga.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

LibretroHost::LibretroHost(const Options& options, std::vector<ScriptedKey> keys)
    : FramedHost(options, std::move(keys), kSilentRate), pixels_(kTextPixelWidth * kTextPixelHeight) {}

void LibretroHost::DeliverKey(uint64_t retrace, uint8_t character, uint8_t scan) {
  if (PushKey(character, scan)) delivered_.push_back({retrace, character, scan});
}

std::vector<ScriptedKey> LibretroHost::RunKeys() const {
  // Before the first retrace the frontend's keys go into the buffer before the show starts (and takes its
  // script's first keys); at a later retrace the script's keys come in the retrace, the frontend's after it.
  std::vector<ScriptedKey> keys;
  const std::vector<ScriptedKey>& script = Script();
  size_t s = 0, d = 0;
  while (s < script.size() || d < delivered_.size()) {
    const bool frontend_first = d < delivered_.size() && delivered_[d].retrace == 0;
    const bool take_script =
        s < script.size() && !frontend_first && (d == delivered_.size() || script[s].retrace <= delivered_[d].retrace);
    keys.push_back(take_script ? script[s++] : delivered_[d++]);
  }
  return keys;
}

void LibretroHost::Frame(const FrameRecord& frame) {
  if (const int error_number = FrameLogErrorNumber(); error_number != 0 && !told_frame_log_failure_) {
    told_frame_log_failure_ = true;
    messages_.emplace_back(1, "the frame log " + options().frame_log + " cannot be written: " +
                                  std::strerror(error_number) + " (the show goes on)");
  }
  if (PictureUnchanged()) return;
  width_ = FrameWidth(frame);
  height_ = FrameHeight(frame);
  // 0xAARRGGBB is XRGB8888 with the frontend ignoring the top byte.
  FrameToRgb(frame, colours_.Of(frame.dac), pixels_.data());
}

void LibretroHost::ConsoleLine(const std::string& line) {
  last_line_ = line;
  if (!Unseen()) messages_.emplace_back(0, line);  // a restore's run says nothing before its retrace
}

void LibretroHost::OtherRate(uint32_t /*mix_rate_hz*/) {
  messages_.emplace_back(1, "a module asks for another mixing rate than the music before it; it plays silent");
}

uint64_t LibretroHost::HoldAfterEnd(int exit_code, DisplayView /*view_left*/) {
  // The run-time error's message is the console's last row, as on the screen.
  if (exit_code != 0)
    messages_.emplace_back(1, "the show ended with exit code " + std::to_string(exit_code) + ": " + last_line_ +
                                  " (the picture stays until the core is reset)");
  return kHoldForever;
}

int LibretroHost::Finish(int exit_code, std::string* error) {
  const int code = HeadlessHost::Finish(exit_code, error);
  // Into the frontend's log instead of its standard error.
  if (!error->empty()) messages_.emplace_back(1, *error);
  error->clear();
  return code;
}

void LibretroHost::ShowMessage(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) ConsoleWriteLine(line);
  ConsoleShowDosPrompt();
  text_.view = DisplayView::Text;
  text_.dac = Dac.entries;
  DrawMessage(0);
}

void LibretroHost::HoldMessage(uint64_t retrace) {
  Track().UntilRetrace(retrace);
  if (retrace % kCursorBlinkFrames == 0) DrawMessage(retrace);  // the cursor blinks
}

void LibretroHost::DrawMessage(uint64_t retrace) {
  text_.retrace = retrace;
  RecordText(text_, retrace);
  width_ = FrameWidth(text_);
  height_ = FrameHeight(text_);
  FrameToRgb(text_, colours_.Of(text_.dac), pixels_.data());
}
