// The host of the libretro core, on the framed base (host/framed_host.h): one retrace per retro_run. At each
// retrace the host keeps the picture as XRGB8888 at its own size, the base cuts the music at the retrace, and
// retro_run hands both to the frontend after the step. The host also keeps every key press that the frontend
// put into the keyboard buffer, with its retrace: with the run's key script they make the run again, which is
// what a savestate holds. Nothing here calls the frontend.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/framed_host.h"
#include "platform/clock.h"
#include "picture/frame.h"
#include "platform/files.h"

// The build's data files inside the core (embedded_data.cpp, generated).
constexpr int kEmbeddedFiles = 4;
extern const MemoryFile kEmbeddedData[kEmbeddedFiles];

// The rate of the silence before the first module and of a show without music.
constexpr uint32_t kSilentRate = 16000;

class LibretroHost : public FramedHost {
 public:
  LibretroHost(const Options& options, std::vector<ScriptedKey> keys);

  const uint32_t* Pixels() const { return pixels_.data(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // A key press of the frontend's, between two retraces (the last one stepped being retrace), into the keyboard
  // buffer; kept when the buffer takes it.
  void DeliverKey(uint64_t retrace, uint8_t character, uint8_t scan);
  // The keys that make this run again: the script's and the frontend's, in the order they went into the buffer.
  std::vector<ScriptedKey> RunKeys() const;
  // The messages for the frontend's log since the last take (level 0 information, 1 an error).
  std::vector<std::pair<int, std::string>>& Messages() { return messages_; }
  // For a show that cannot start: the lines on the text screen below DOS's prompt, as the program wrote them
  // there before it ended, and DOS's prompt again; then the screen at each retrace (its cursor blinks) and
  // silence.
  void ShowMessage(const std::vector<std::string>& lines);
  void HoldMessage(uint64_t retrace);
  // The outputs' failure at the end goes into the frontend's log.
  int Finish(int exit_code, std::string* error) override;

 protected:
  void Frame(const FrameRecord& frame) override;
  // The keys come from the frontend between the retraces.
  void WaitForKey() override { IdleToNextRetrace(); }
  void ConsoleLine(const std::string& line) override;
  void OtherRate(uint32_t mix_rate_hz) override;
  // The last picture stays until the frontend resets or unloads the core (the Stepper's stop ends the wait).
  uint64_t HoldAfterEnd(int exit_code, DisplayView view_left) override;

 private:
  void DrawMessage(uint64_t retrace);

  ColourTable colours_;
  std::vector<uint32_t> pixels_;
  int width_ = kTextPixelWidth, height_ = kTextPixelHeight;
  std::vector<ScriptedKey> delivered_;
  std::string last_line_;
  std::vector<std::pair<int, std::string>> messages_;
  bool told_frame_log_failure_ = false;
  FrameRecord text_;  // the message's text screen
};
