// The web host and the program of the web page: the picture of every retrace in the page's canvas, in step with
// real time, the keys typed into the page in the keyboard buffer, and the music through WebAudio.
//
// The show's waits are blocking procedures; each retrace hands control back to the browser (web_sleep_ms, an
// Asyncify import) until its time comes, so the page stays alive while the show runs as it does natively.
// Real time: RealTimePacer (host/pacer.h) says when each retrace is due and which pictures a late show leaves
// out; a pause holds its time. Headless (?headless): the virtual clock runs free, the
// page only gets control back now and then, and the frame log is handed to the page's script at the end.
//
// The page's script (index.html) owns the canvas, the audio context and the data files; the functions below
// written in JavaScript call into its Skyward object.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/frame_record.h"
#include "picture/frame.h"
#include "host/headless_host.h"
#include "host/options.h"
#include "web/dom_keys.h"
#include "web/page_picture.h"
#include "host/pacer.h"
#include "host/program.h"
#include "os/os.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

// clang-format off
EM_JS(void, web_sleep_ms, (double ms), {
  return Asyncify.handleSleep(wakeUp => setTimeout(wakeUp, ms));
});
EM_JS(void, web_show_picture, (const uint8_t* indices, int width, int height, const uint32_t* colours,
                               double retrace, const char* step), {
  Skyward.showPicture(HEAPU8.subarray(indices, indices + width * height), width, height,
                      HEAPU8.subarray(colours, colours + 1024), retrace, UTF8ToString(step));
});
EM_JS(void, web_picture_late, (double retrace), { Skyward.pictureLate(retrace); });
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
EM_JS(void, web_screenshot, (), { Skyward.screenshot(); });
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

class WebHost final : public HeadlessHost {
 public:
  WebHost(const Options& options, std::vector<ScriptedKey> keys) : HeadlessHost(options, std::move(keys)) {}

  void Start() override {
    HeadlessHost::Start();
    pacer_.Start(OsMonotonicNs());
    last_yield_ms_ = emscripten_get_now();
  }

  // Visitors can always type; a headless run has only its key script.
  void WaitForKey() override {
    if (options().headless)
      HeadlessHost::WaitForKey();
    else
      IdleToNextRetrace();
  }

  // The last text screen stays, with DOS's prompt and its cursor, until a key (the page is told: that key or
  // tap plays the show again). A program that ended in a graphics mode (a run-time error) wrote its message to
  // the text screen, which a page without a terminal shows then, as the text mode shows it.
  uint64_t HoldAfterEnd(int /*exit_code*/, DisplayView view_left) override {
    if (options().headless) return 0;
    if (view_left == DisplayView::Text) {
      web_end_held();
      return kHoldUntilKey;
    }
    FrameRecord text;
    text.retrace = retrace_;
    RecordText(text, retrace_);
    std::copy(TextPalette.begin(), TextPalette.end(), text.dac.begin());
    Draw(text);
    return 0;
  }

  bool StartSound(uint32_t mix_rate_hz, SoundMixer mixer) override {
    if (options().headless) return HeadlessHost::StartSound(mix_rate_hz, mixer);
    if (!web_sound_start(static_cast<int>(mix_rate_hz))) return false;
    mixer_ = mixer;
    mix_rate_hz_ = mix_rate_hz;
    FeedSound();
    return true;
  }

  void StopSound() override {
    if (!mixer_) return;
    web_sound_stop();
    mixer_ = nullptr;
  }

  // A key typed into the page: its host key is carried out at once (full screen needs the key's own event), its
  // PC key presses wait for the next retrace. True when the key is the show's or the host's.
  bool KeyDown(const char* code, const char* key, KeyModifiers modifiers, bool repeat) {
    const PcKeyTranslator::Result result =
        DomKeyDown(keys_, code, key, modifiers, repeat, RetraceTimeNs(retrace_));
    RunHostKey(result.host_key);
    if (!paused_) pending_.insert(pending_.end(), result.presses.begin(), result.presses.end());
    return result.host_key != HostKey::None || !result.presses.empty() || PcKeyOfDom(code, key) != PcKey::Other;
  }
  void KeyUp(const char* code) { DomKeyUp(keys_, code); }
  void ReleaseKeys() { keys_.ReleaseAll(); }

  // A frame for the page, unless the page shows its picture already: its colour indices (the text screen drawn
  // in its font) and its 256 colours as RGBA bytes, which the page draws at its next animation frame. The text
  // screen's words go to the page as well, for readers that cannot see the picture.
  void Draw(const FrameRecord& frame) {
    if (drawn_any_ && SamePicture(frame, drawn_)) return;
    drawn_ = frame;
    drawn_any_ = true;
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

 protected:
  void Present(const FrameRecord& frame) override {
    retrace_ = frame.retrace;
    const uint64_t show_ns = RetraceTimeNs(retrace_);
    for (const PcKeyPress& press : pending_) Deliver(press);
    pending_.clear();
    if (paused_) WaitWhilePaused();
    while (const std::optional<PcKeyPress> press = keys_.NextRepeat(show_ns)) Deliver(*press);

    if (options().headless) {
      if (emscripten_get_now() - last_yield_ms_ >= kHeadlessYieldMs) {
        Draw(frame);
        web_sleep_ms(0);
        last_yield_ms_ = emscripten_get_now();
      }
      return;
    }
    const int64_t now_ns = OsMonotonicNs();
    const RealTimePacer::Step step = pacer_.At(show_ns, now_ns);
    if (step.due_ns > now_ns) web_sleep_ms(static_cast<double>(step.due_ns - now_ns) / 1e6);
    if (step.show)
      Draw(frame);
    else
      web_picture_late(static_cast<double>(retrace_));
    FeedSound();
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

  void Deliver(PcKeyPress press) {
    if (PushKey(press.character, press.scan))
      web_key_delivered(static_cast<double>(retrace_), press.character, press.scan);
  }

  void RunHostKey(HostKey key) {
    switch (key) {
      case HostKey::None:
        return;
      case HostKey::FullScreen:
        web_full_screen();
        return;
      case HostKey::Pause:
        paused_ = !paused_;
        keys_.ReleaseAll();
        break;
      case HostKey::Screenshot:
        web_screenshot();
        return;
      case HostKey::Mute:
        muted_ = !muted_;
        break;
    }
    web_set_state(paused_, muted_);
  }

  // Pause: the virtual clock and the music stand still until Pause is pressed again. Keys typed while paused
  // were never taken (KeyDown); one typed after Pause, before this wait has seen it, is the show's.
  void WaitWhilePaused() {
    const int64_t start_ns = OsMonotonicNs();
    while (paused_) web_sleep_ms(50);
    pacer_.Hold(OsMonotonicNs() - start_ns);
  }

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

  PcKeyTranslator keys_;
  std::vector<PcKeyPress> pending_;
  uint64_t retrace_ = 0;  // the retrace being shown
  RealTimePacer pacer_;
  double last_yield_ms_ = 0;
  bool paused_ = false, muted_ = false;
  SoundMixer mixer_ = nullptr;
  uint32_t mix_rate_hz_ = 0;
  std::vector<int16_t> mix_;
  FrameRecord drawn_;  // the frame whose picture the page shows
  bool drawn_any_ = false;
  ColourTable colours_{PixelOrder::RgbaBytes};
  std::vector<uint8_t> text_indices_;
  std::string words_;
};

WebHost* web_host = nullptr;

// The page's query, name and value after name and value, as the native program's command line (*headless when
// it asks for a headless run). Parameters that the page does not take (the ones that link sites add, such as
// utm_source) are left out and named once on the console. False with a message for a bad value.
bool CommandLineOfPage(int argc, char** argv, std::vector<std::string>* words, bool* headless,
                       std::string* error) {
  words->push_back("skyward");
  std::string ignored;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "headless") {
      if (!value.empty() && value != "1") {
        *error = "headless takes no value (or 1)";
        return false;
      }
      words->push_back("--headless");
      *headless = true;
    } else if (name == "keys" || name == "machine" || name == "time" || name == "memory") {
      words->push_back("--" + name);
      words->push_back(value);
    } else {
      ignored += (ignored.empty() ? "" : ", ") + name;
    }
  }
  if (!ignored.empty())
    std::printf("skyward: ignored page parameters: %s (the page takes keys, machine, time, memory and headless)\n",
                ignored.c_str());
  return true;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int SkywardKeyDown(const char* code, const char* key, int modifiers, int repeat) {
  if (!web_host) return 0;
  KeyModifiers m;
  m.shift = modifiers & 1;
  m.control = modifiers & 2;
  m.alt = modifiers & 4;
  m.alt_gr = modifiers & 8;
  m.num_lock = modifiers & 16;
  return web_host->KeyDown(code, key, m, repeat != 0);
}

EMSCRIPTEN_KEEPALIVE void SkywardKeyUp(const char* code) {
  if (web_host) web_host->KeyUp(code);
}

EMSCRIPTEN_KEEPALIVE void SkywardReleaseKeys() {
  if (web_host) web_host->ReleaseKeys();
}

}  // extern "C"

// The page's host, made by the program for the options of the page's query.
std::unique_ptr<HeadlessHost> MakeWebHost(const Options& options, std::string* /*error*/, int* /*exit_code*/) {
  auto host = std::make_unique<WebHost>(options, options.key_script);
  web_host = host.get();
  return host;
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
  web_host = nullptr;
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
