// The web host and the program of the web page: the picture of every retrace in the page's canvas, in step with
// real time, the keys typed into the page in the keyboard buffer, and the music through WebAudio.
//
// The page's show runs on the real-time base (host/real_time_host.h), its Stepper on a fiber of the browser's
// stack: at each of the browser's animation frames the base steps the show through the retraces due by then and
// the page draws the last one's picture, once. Between frames the program waits for the next one (web_wait_frame,
// an Asyncify import), so the page stays alive while the program runs as it does natively; keys typed in between
// go into the keyboard buffer at once. Headless (?headless): the virtual clock runs free, the page only gets
// control back now and then (web_sleep_ms, from inside the show), and the frame log is handed to the page's
// script at the end.
//
// The page's script (index.html) owns the canvas, the audio context and the data files; the functions below
// written in JavaScript call into its Skyward object.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/frame_record.h"
#include "picture/frame.h"
#include "picture/png.h"
#include "host/headless_host.h"
#include "host/option_table.h"
#include "host/options.h"
#include "host/program.h"
#include "host/real_time_host.h"
#include "web/dom_keys.h"
#include "web/page_picture.h"
#include "host/screenshot.h"
#include "host/show_point.h"
#include "os/os.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

// clang-format off
EM_JS(void, web_sleep_ms, (double ms), {
  return Asyncify.handleSleep(wakeUp => setTimeout(wakeUp, ms));
});
EM_JS(void, web_wait_frame, (), {
  return Asyncify.handleSleep(wakeUp => requestAnimationFrame(() => wakeUp()));
});
EM_JS(void, web_show_picture, (const uint8_t* indices, int width, int height, const uint32_t* colours,
                               double retrace, const char* step), {
  Skyward.showPicture(HEAPU8.subarray(indices, indices + width * height), width, height,
                      HEAPU8.subarray(colours, colours + 1024), retrace, UTF8ToString(step));
});
EM_JS(void, web_picture_late, (double retrace), { Skyward.pictureLate(retrace); });
EM_JS(void, web_moment, (int part, const char* answers), { Skyward.moment(part, UTF8ToString(answers)); });
EM_JS(void, web_text_words, (const char* words), { Skyward.textWords(UTF8ToString(words)); });
EM_JS(void, web_key_delivered, (double retrace, int character, int scan), {
  Skyward.keysDelivered.push({retrace: retrace, character: character, scan: scan});
});
EM_JS(int, web_sound_start, (int rate), { return Skyward.soundStart(rate); });
EM_JS(void, web_sound_queue, (const int16_t* stereo, int frames), {
  Skyward.soundQueue(HEAP16.subarray(stereo >> 1, (stereo >> 1) + 2 * frames), frames);
});
EM_JS(double, web_sound_buffered_ms, (), { return Skyward.soundBufferedMs(); });
EM_JS(void, web_sound_stop, (), { Skyward.soundStop(); });
EM_JS(void, web_set_state, (int paused, int muted), { Skyward.setState(!!paused, !!muted); });
EM_JS(void, web_full_screen, (), { Skyward.toggleFullScreen(); });
EM_JS(void, web_screenshot_area, (int* size), {
  const area = Skyward.screenshotArea();
  HEAP32[size >> 2] = area.width;
  HEAP32[(size >> 2) + 1] = area.height;
});
EM_JS(void, web_screenshot, (const uint8_t* png, int size), { Skyward.screenshot(HEAPU8.slice(png, png + size)); });
EM_JS(void, web_end_held, (), { Skyward.endHeld(); });
EM_JS(void, web_program_ended, (int exit_code, const char* frame_log), {
  Skyward.programEnded(exit_code, frame_log ? UTF8ToString(frame_log) : null);
});
// clang-format on

namespace {

constexpr double kHeadlessYieldMs = 50;      // how long a headless run keeps the page busy at a time
constexpr double kSoundAheadMs = 120;        // music mixed ahead of the audio clock
constexpr int kSoundChunksPerSecond = 50;
constexpr const char* kFrameLogPath = "/frames.log";

// What the page is handed of a frame, which it draws at once: its colour indices (the text screen drawn in its
// font) and its 256 colours as RGBA bytes, and the text screen's words, for readers that cannot see the picture.
class PagePictures {
 public:
  void Show(const FrameRecord& frame) {
    KeepPagePicture(frame);
    const uint8_t* indices = frame.pixels.data();
    if (frame.view == DisplayView::Text) {
      text_indices_.resize(static_cast<size_t>(kTextPixelWidth) * kTextPixelHeight);
      TextToIndices(frame, text_indices_.data());
      indices = text_indices_.data();
    }
    web_show_picture(indices, FrameWidth(frame), FrameHeight(frame), colours_.Of(frame.dac).data(),
                     static_cast<double>(frame.retrace), frame.step);
    SendWords(frame);
  }

 private:
  // The text screen's characters as lines (printable ASCII; the box and block characters as blanks), nothing
  // for a graphics view; sent when they change.
  void SendWords(const FrameRecord& frame) {
    std::string words;
    if (frame.view == DisplayView::Text) {
      for (const auto& row : frame.cells) {
        std::string line;
        for (const TextCell& cell : row) line += cell.character >= 32 && cell.character < 127 ? cell.character : ' ';
        line.erase(line.find_last_not_of(' ') + 1);
        words += line + '\n';
      }
    }
    if (words == words_) return;
    words_ = words;
    web_text_words(words_.c_str());
  }

  ColourTable colours_{PixelOrder::RgbaBytes};
  std::vector<uint8_t> text_indices_;
  std::string words_;
};

// The page's key events and its list of parts, for the host that shows the show.
class PageKeys {
 public:
  virtual ~PageKeys() = default;
  virtual bool KeyDown(const char* code, const char* key, KeyModifiers modifiers, bool repeat) = 0;
  virtual void KeyUp(const char* code) = 0;
  virtual void ReleaseKeys() = 0;
  virtual void JumpTo(int part) = 0;
};

PageKeys* page_keys = nullptr;

// The page in real time, on the real-time base.
class WebHost final : public RealTimeHost, public PageKeys {
 public:
  using RealTimeHost::RealTimeHost;
  ~WebHost() override {
    page_keys = nullptr;
    StopStepper();
  }

  int Run() override {
    page_keys = this;
    return RealTimeHost::Run();
  }

  // A key typed into the page, between two animation frames: its host key is carried out at once (full screen
  // needs the key's own event), its PC key presses go into the keyboard buffer. True when the key is the show's
  // or the host's.
  bool KeyDown(const char* code, const char* key, KeyModifiers modifiers, bool repeat) override {
    const PcKeyTranslator::Result result = DomKeyDown(Keys(), code, key, modifiers, repeat, KeyTimeNs());
    OnKeys(result);
    return result.host_key != HostKey::None || !result.presses.empty() || PcKeyOfDom(code, key) != PcKey::Other;
  }
  void KeyUp(const char* code) override { DomKeyUp(Keys(), code); }
  void ReleaseKeys() override { Keys().ReleaseAll(); }
  void JumpTo(int part) override { JumpToPartAsked(part); }

  // The last text screen stays, with DOS's prompt and its cursor, until a key (the page is told: that key or
  // tap plays the show again). A program that ended in a graphics mode (a run-time error) wrote its message to
  // the text screen, which a page without a terminal shows then, as the text mode shows it.
  uint64_t HoldAfterEnd(int /*exit_code*/, DisplayView view_left) override {
    if (view_left == DisplayView::Text) {
      web_end_held();
      return kHoldUntilKey;
    }
    FrameRecord text;
    text.retrace = LastFrame() ? LastFrame()->retrace : 0;
    RecordText(text, text.retrace);
    std::copy(TextPalette.begin(), TextPalette.end(), text.dac.begin());
    pictures_.Show(text);
    return 0;
  }

 protected:
  // The page's clock is the browser's animation frame: the program waits for the next one, whenever the next
  // retrace is due; and meanwhile the music is mixed ahead.
  void SleepUntilNs(int64_t /*due_ns*/) override {
    FeedSound();
    WaitFrame();
  }
  void WaitForEvents(int64_t /*timeout_ns*/) override { WaitFrame(); }
  // The animation frames come at the screen's rate (60 a second on most, slower than the retraces): the median
  // of the last intervals between them, which a hidden page's long gap or one slow frame does not move.
  int64_t WakePeriodNs() const override { return frame_period_ns_; }
  // The page's events come as calls between the animation frames (KeyDown and the others).
  void PollEvents() override {}

  bool DrawPicture(const FrameRecord& frame, bool changed) override {
    if (changed) pictures_.Show(frame);
    TellMoment();
    return false;
  }
  void SendPicture() override {}
  void PictureLeftOut(uint64_t retrace) override { web_picture_late(static_cast<double>(retrace)); }
  // The page's script holds and mutes its audio with the pause and the mute.
  void ShowState(bool paused, bool muted) override { web_set_state(paused, muted); }
  void PauseSound(bool /*paused*/) override {}
  void MuteSound(bool /*muted*/) override {}
  void ToggleFullScreen() override { web_full_screen(); }
  // The picture that the canvas shows as the window's screenshot shows it (host/screenshot.h), for the size of
  // the page's picture area, handed to the page as a PNG to download.
  void SaveScreenshot(const FrameRecord& frame) override {
    int area[2];
    web_screenshot_area(area);
    int width, height;
    ScreenshotSize(area[0], area[1], &width, &height);
    std::vector<uint8_t> png;
    PngFailure failure;
    if (EncodeShownPng(&png, frame, width, height, &failure))
      web_screenshot(png.data(), static_cast<int>(png.size()));
    else
      std::fprintf(stderr, "skyward: the screenshot failed: %s\n",
                   failure.text.empty() ? "out of memory" : failure.text.c_str());
  }

  bool OpenSound(uint32_t mix_rate_hz, SoundMixer mixer) override {
    if (!web_sound_start(static_cast<int>(mix_rate_hz))) return false;
    mixer_ = mixer;
    mix_rate_hz_ = mix_rate_hz;
    FeedSound();
    return true;
  }
  void CloseSound() override {
    if (!mixer_) return;
    web_sound_stop();
    mixer_ = nullptr;
  }

  // Every key press that went into the keyboard buffer, for the page's tests.
  void KeyDelivered(PcKeyPress press) override {
    web_key_delivered(static_cast<double>(LastFrame() ? LastFrame()->retrace : 0), press.character, press.scan);
  }

 private:
  // Keeps the music mixed kSoundAheadMs ahead of the audio clock.
  void FeedSound() {
    if (!mixer_) return;
    const int frames = static_cast<int>(mix_rate_hz_ / kSoundChunksPerSecond);
    mix_.resize(static_cast<size_t>(2 * frames));
    while (web_sound_buffered_ms() < kSoundAheadMs) {
      mixer_(mix_.data(), frames);
      web_sound_queue(mix_.data(), frames);
    }
  }

  // The page's list of parts and its share link follow the part on the screen and the viewer's answers.
  void TellMoment() {
    const std::string answers = AnswerScript();
    if (Part() == told_part_ && answers == told_answers_) return;
    told_part_ = Part();
    told_answers_ = answers;
    web_moment(told_part_, told_answers_.c_str());
  }

  void WaitFrame() {
    web_wait_frame();
    const int64_t now_ns = NowNs();
    if (last_frame_ns_ != 0) {
      intervals_[frames_seen_++ % intervals_.size()] = now_ns - last_frame_ns_;
      std::array<int64_t, kIntervalsKept> sorted = intervals_;
      const size_t kept = std::min(frames_seen_, sorted.size());
      std::nth_element(sorted.begin(), sorted.begin() + kept / 2, sorted.begin() + kept);
      frame_period_ns_ = sorted[kept / 2];
    }
    last_frame_ns_ = now_ns;
  }

  int told_part_ = -1;
  std::string told_answers_;
  static constexpr size_t kIntervalsKept = 15;
  std::array<int64_t, kIntervalsKept> intervals_{};
  size_t frames_seen_ = 0;
  int64_t last_frame_ns_ = 0;
  int64_t frame_period_ns_ = RealTimeHost::WakePeriodNs();
  PagePictures pictures_;
  SoundMixer mixer_ = nullptr;
  uint32_t mix_rate_hz_ = 0;
  std::vector<int16_t> mix_;
};

// The page without pacing (?headless): the virtual clock runs free; every kHeadlessYieldMs the page gets control
// back, with the picture of the moment.
class WebHeadlessHost final : public HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;

  void Start() override {
    HeadlessHost::Start();
    last_yield_ms_ = emscripten_get_now();
  }

 protected:
  void Present(const FrameRecord& frame) override {
    if (emscripten_get_now() - last_yield_ms_ < kHeadlessYieldMs) return;
    pictures_.Show(frame);
    web_sleep_ms(0);
    last_yield_ms_ = emscripten_get_now();
  }

 private:
  PagePictures pictures_;
  double last_yield_ms_ = 0;
};

// The page's query, name and value after name and value, as the native program's command line (*headless when
// it asks for a headless run): each parameter of the option table's page names as its option. Parameters that
// the page does not take (the ones that link sites add, such as utm_source) are left out and named once on the
// console. False with a message for a bad value.
bool CommandLineOfPage(int argc, char** argv, std::vector<std::string>* words, bool* headless,
                       std::string* error) {
  words->push_back("skyward");
  std::string ignored;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    const OptionSpec* option = FindPageParameter(name);
    if (!option) {
      ignored += (ignored.empty() ? "" : ", ") + name;
      continue;
    }
    if (!option->value && !value.empty() && value != "1") {
      *error = name + " takes no value (or 1)";
      return false;
    }
    words->push_back(std::string("--") + option->name + (option->value ? "=" + value : ""));
    if (std::strcmp(option->name, "headless") == 0) *headless = true;
  }
  if (!ignored.empty())
    std::printf("skyward: ignored page parameters: %s (the page takes %s)\n", ignored.c_str(),
                PageParameterNames().c_str());
  return true;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int SkywardKeyDown(const char* code, const char* key, int modifiers, int repeat) {
  if (!page_keys) return 0;
  KeyModifiers m;
  m.shift = modifiers & 1;
  m.control = modifiers & 2;
  m.alt = modifiers & 4;
  m.alt_gr = modifiers & 8;
  m.num_lock = modifiers & 16;
  return page_keys->KeyDown(code, key, m, repeat != 0);
}

EMSCRIPTEN_KEEPALIVE void SkywardKeyUp(const char* code) {
  if (page_keys) page_keys->KeyUp(code);
}

EMSCRIPTEN_KEEPALIVE void SkywardReleaseKeys() {
  if (page_keys) page_keys->ReleaseKeys();
}

// The page's list of parts: their names in their order, separated by blanks, and a jump to one (its place in
// that list), made as the jump keys make theirs.
EMSCRIPTEN_KEEPALIVE const char* SkywardPartNames() {
  static const std::string names = PartNames();
  return names.c_str();
}

EMSCRIPTEN_KEEPALIVE void SkywardJumpTo(int part) {
  if (page_keys) page_keys->JumpTo(part);
}

}  // extern "C"

// The page's host, made by the program for the options of the page's query.
std::unique_ptr<HeadlessHost> MakeWebHost(const Options& options, std::string* /*error*/, int* /*exit_code*/) {
  if (options.headless) return std::make_unique<WebHeadlessHost>(options, options.key_script);
  return std::make_unique<WebHost>(options, options.key_script);
}

int main(int argc, char** argv) {
  std::vector<std::string> words;
  std::string error;
  bool headless = false;
  if (!CommandLineOfPage(argc, argv, &words, &headless, &error)) {
    std::fprintf(stderr, "skyward: %s\n", error.c_str());
    web_program_ended(64, nullptr);
    return 64;
  }
  if (headless) {
    words.push_back("--frame-log");
    words.push_back(kFrameLogPath);
  }
  std::vector<char*> word_pointers;
  for (std::string& word : words) word_pointers.push_back(word.data());
  const int exit_code =
      RunSkywardProgram(static_cast<int>(word_pointers.size()), word_pointers.data(), MakeWebHost);
  std::string frame_log;
  if (headless) {
    if (FILE* file = std::fopen(kFrameLogPath, "rb")) {
      char buffer[65536];
      for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) frame_log.append(buffer, got);
      std::fclose(file);
    }
  }
  web_program_ended(exit_code, headless ? frame_log.c_str() : nullptr);
  return exit_code;
}
