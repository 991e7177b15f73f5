// The libretro API of the core: the frontend loads it (with no content, or with a skyward.001 whose folder holds
// the data files), calls retro_run once per frame and gets one retrace of the show each time: its picture at
// its own size, the music's samples of that retrace, the keys it delivered since the last frame. A savestate
// holds what makes the run (savestate.h); a restore runs the show again to the retrace it names.
#include <libretro.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core_options.h"
#include "host/program.h"
#include "libretro_host.h"
#include "libretro_keys.h"
#include "os/os.h"
#include "savestate.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/show_step.h"
#include "sequencer/demo.h"

namespace {

retro_environment_t environment = nullptr;
retro_video_refresh_t video_refresh = nullptr;
retro_audio_sample_batch_t audio_batch = nullptr;
retro_input_poll_t input_poll = nullptr;
retro_input_state_t input_state = nullptr;
retro_log_printf_t log_printf = nullptr;
unsigned message_version = 0;  // the frontend's message interface: 1 and above take SET_MESSAGE_EXT

// The game: where its data files are (empty: the ones inside the core), the show's host, and whether it shows
// the show (else a message that the show cannot start).
bool loaded = false;
std::string content_folder;
std::unique_ptr<LibretroHost> host;
bool showing = false;
uint64_t retraces = 0;  // steps of this run of the show
int asked = -1;         // the start screen's question whose notice was sent last (-1: none)
uint64_t asked_at = 0;  // the retrace it was sent at
// What the frontend was told last (retro_get_system_av_info, then the changes): kept over a reset, which starts
// the show again at the start screen's size and the silence's rate.
int told_width = 0, told_height = 0;
uint32_t told_rate = 0;

// The keyboard callback's events, kept until the next frame hands them to the show.
struct KeyEvent {
  bool down;
  unsigned keycode;
  uint32_t character;
  uint16_t modifiers;
};
std::mutex key_mutex;
std::deque<KeyEvent> key_events;
PcKeyTranslator translator;
uint32_t held_key = 0;   // the key of the last key-down, for the frontend's own repeats
uint16_t pad_down = 0;   // the gamepad's buttons at the last frame, one bit a kPadKeys entry

void Log(retro_log_level level, const std::string& text) {
  if (log_printf)
    log_printf(level, "[Skyward] %s\n", text.c_str());
  else
    std::fprintf(stderr, "[Skyward] %s\n", text.c_str());
}

// The frontend's environment call; false without one (a frontend that loads the core before it sets it).
bool Environment(unsigned command, void* data) { return environment && environment(command, data); }

const char* Variable(const char* key) {
  retro_variable variable{key, nullptr};
  if (Environment(RETRO_ENVIRONMENT_GET_VARIABLE, &variable) && variable.value) return variable.value;
  return nullptr;
}

// A core option's value: one of its list's, or the default (the list's first) with a line in the log for a value
// the core does not know (a frontend's file from another version, a hand-edited one).
std::string OptionValue(const retro_variable& variable) {
  const std::string list = std::strchr(variable.value, ';') + 2;  // "Label; first|second|..."
  std::vector<std::string> values;
  for (size_t begin = 0, bar = 0; bar != std::string::npos; begin = bar + 1) {
    bar = list.find('|', begin);
    values.push_back(list.substr(begin, bar - begin));
  }
  const char* value = Variable(variable.key);
  if (!value) return values[0];
  if (std::find(values.begin(), values.end(), value) != values.end()) return value;
  Log(RETRO_LOG_WARN, std::string("the option ") + variable.key + " has no value \"" + value + "\"; it is \"" +
                          values[0] + "\"");
  return values[0];
}

// The host's messages since the last take, into the frontend's log.
void TellMessages() {
  for (const auto& [level, text] : host->Messages()) Log(level ? RETRO_LOG_ERROR : RETRO_LOG_INFO, text);
  host->Messages().clear();
}

void StopShow() {
  if (host) {
    FinishProgram(*host, 0);  // the show stops where it stands, the outputs are closed
    TellMessages();
  }
  host.reset();
  showing = false;
}

std::unique_ptr<HeadlessHost> MakeCoreHost(const Options& options, std::string* /*error*/, int* /*exit_code*/) {
  return std::make_unique<LibretroHost>(options, options.key_script);
}

// What a run of the core is made of: the program's options of the environment variable, the core options (the
// machine; the answers, typed at the start), and the time of day fixed at the run's start, so that the run is
// the same whenever it is made again.
Options CoreOptions() {
  std::vector<std::string> left_out;
  Options options = DiagnosticOptions(std::getenv("SKYWARD_LIBRETRO_OPTIONS"), &left_out);
  for (const std::string& line : left_out) Log(RETRO_LOG_WARN, line);
  options.headless = true;
  options.machine = OptionValue(kVariables[1]);
  std::string keys = options.keys;
  const std::string answers = OptionValue(kVariables[0]);
  for (const Answer& answer : kAnswers)
    if (answers == answer.value && *answer.keys) keys = std::string(answer.keys) + " " + keys;
  std::string error;
  options.key_script.clear();
  if (!ParseKeyScript(keys, &options.key_script, &error)) {
    Log(RETRO_LOG_ERROR, "the key script: " + error);
    options.key_script.clear();
  }
  if (!options.time) {
    const OsLocalTime now = OsNow();
    options.time = TimeOfDay{static_cast<uint8_t>(now.hour), static_cast<uint8_t>(now.minute),
                             static_cast<uint8_t>(now.second), static_cast<uint8_t>(now.hundredths)};
  }
  if (!options.memory_set) options.memory_kb = kDefaultFreeMemoryKb;
  options.memory_set = true;
  options.data_folder = content_folder;
  return options;
}

// The show from program start on a new host (seen from first_seen); a show whose outputs cannot be opened shows
// why on its text screen, and the next reset tries again.
void StartShow(const Options& options, ShowPoint first_seen = ShowPoint{}) {
  StopShow();
  if (content_folder.empty())
    SetMemoryFiles(kEmbeddedData, kEmbeddedFiles);
  else
    SetMemoryFiles(nullptr, 0);
  std::string error;
  int exit_code = 0;
  std::unique_ptr<HeadlessHost> started = StartProgram(options, MakeCoreHost, &error, &exit_code);
  showing = started != nullptr;
  if (started) {
    host.reset(static_cast<LibretroHost*>(started.release()));
    host->StartAt(first_seen, false);
  } else {
    Log(RETRO_LOG_ERROR, error + " (the core tries again at the next reset)");
    host = std::make_unique<LibretroHost>(options, std::vector<ScriptedKey>());
    host->ShowMessage({"skyward: " + error, "Reset the core to try again."});
  }
  retraces = 0;
  asked = -1;
  translator.ReleaseAll();
  held_key = 0;
  pad_down = 0;
  {
    std::lock_guard<std::mutex> lock(key_mutex);
    key_events.clear();
  }
}

void OnKeyboard(bool down, unsigned keycode, uint32_t character, uint16_t modifiers) {
  std::lock_guard<std::mutex> lock(key_mutex);
  key_events.push_back({down, keycode, character, modifiers});
}

std::string Utf8(uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The keys of the frames since the last one, handed to the show while it waits between two retraces: as the
// window hands them over at a retrace.
void DeliverKeys() {
  const uint64_t now_ns = RetraceTimeNs(retraces);
  auto push = [](const std::vector<PcKeyPress>& presses) {
    for (const PcKeyPress& press : presses) host->DeliverKey(retraces, press.character, press.scan);
  };
  std::deque<KeyEvent> events;
  {
    std::lock_guard<std::mutex> lock(key_mutex);
    events.swap(key_events);
  }
  for (const KeyEvent& event : events) {
    if (!event.down) {
      translator.KeyUp(event.keycode);
      if (held_key == event.keycode) held_key = 0;
      continue;
    }
    // A frontend sends a key's character with its key-down, or in an event of its own without a key code.
    if (event.keycode != RETROK_UNKNOWN) {
      const bool repeat = held_key == event.keycode;
      held_key = event.keycode;
      push(translator.KeyDown(PcKeyOfRetro(event.keycode), ModifiersOfRetro(event.modifiers), event.keycode,
                              repeat, now_ns)
               .presses);
    }
    if (event.character != 0) push(translator.Text(Utf8(event.character).c_str(), now_ns).presses);
  }
  if (std::optional<PcKeyPress> repeat = translator.NextRepeat(now_ns))
    host->DeliverKey(retraces, repeat->character, repeat->scan);

  if (!input_state) return;
  for (size_t i = 0; i < std::size(kPadKeys); ++i) {
    const bool down = input_state(0, RETRO_DEVICE_JOYPAD, 0, kPadKeys[i].button) != 0;
    const uint16_t bit = static_cast<uint16_t>(1u << i);
    if (down && !(pad_down & bit))
      host->DeliverKey(retraces, static_cast<uint8_t>(kPadKeys[i].character), ScanCodeOf(kPadKeys[i].character));
    pad_down = static_cast<uint16_t>(down ? pad_down | bit : pad_down & ~bit);
  }
}

// The folder of the data files that the content names: a folder itself, or the folder of a skyward.001 in it
// (any case, as DOS names it). False with a message in the log for anything else: a missing file, or another
// file, whose folder would give other data files than the ones meant.
bool ContentFolder(const std::string& content, std::string* folder) {
  const std::filesystem::path path(content);
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    *folder = content;
    return true;
  }
  if (!std::filesystem::exists(path, error)) {
    Log(RETRO_LOG_ERROR, content + ": no such file");
    return false;
  }
  std::string name = path.filename().string();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name != "skyward.001") {
    Log(RETRO_LOG_ERROR, content + ": the core reads skyward.001 and the three data files beside it, or their "
                                   "folder, and no other file");
    return false;
  }
  *folder = path.parent_path().empty() ? "." : path.parent_path().string();
  return true;
}

// While the start screen asks, the frontend shows how to answer: the keyboard reaches the core only once the
// frontend gives it (RetroArch's Game Focus), which nothing on the show's screen can tell. Each question's
// notice is sent when it starts asking and again while it asks, so that it stays in view without a notice a frame.
constexpr uint64_t kNoticeRetraces = 5 * kRetracesPerSecond;
constexpr const char* kNotices[] = {
    "Skyward asks: music? Give it the keyboard with Game Focus (Scroll Lock) and press y or n. Gamepad: A yes, "
    "B no.",
    "Skyward asks: machine speed? With Game Focus (Scroll Lock) press 1 to 6. Gamepad: Up 6, Right 5, Down 4, "
    "Left 3, L 2, R 1.",
};

void TellHowToAnswer() {
  // The start screen's retraces are those of its waits for the answers.
  const int question = std::strcmp(ShowStep, "StartScreen") == 0 ? (MusicAnswer ? 1 : 0) : -1;
  if (question < 0) {
    asked = -1;
    return;
  }
  if (question == asked && retraces < asked_at + kNoticeRetraces) return;
  asked = question;
  asked_at = retraces;
  // Shown a little longer than the time to the next, so that it does not flicker away in between.
  constexpr unsigned shown_retraces = kNoticeRetraces + kRetracesPerSecond;
  if (message_version >= 1) {
    constexpr unsigned shown_ms = shown_retraces * 1000 / unsigned{kRetracesPerSecond};
    retro_message_ext message{kNotices[question], shown_ms, 1, RETRO_LOG_INFO, RETRO_MESSAGE_TARGET_OSD,
                              RETRO_MESSAGE_TYPE_NOTIFICATION, -1};
    if (Environment(RETRO_ENVIRONMENT_SET_MESSAGE_EXT, &message)) return;
  }
  retro_message message{kNotices[question], shown_retraces};
  Environment(RETRO_ENVIRONMENT_SET_MESSAGE, &message);
}

// The frontend's log and message interface. RetroArch calls retro_set_environment again while it reads the
// core's information, with an environment that answers nothing then: what was answered before stays.
void AskFrontend() {
  retro_log_callback log{};
  if (Environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log) && log.log) log_printf = log.log;
  unsigned version = 0;
  if (Environment(RETRO_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION, &version)) message_version = version;
}

retro_system_av_info AvInfo() {
  retro_system_av_info info{};
  info.geometry.base_width = host ? static_cast<unsigned>(host->Width()) : kTextPixelWidth;
  info.geometry.base_height = host ? static_cast<unsigned>(host->Height()) : kTextPixelHeight;
  info.geometry.max_width = kTextPixelWidth;
  info.geometry.max_height = kTextPixelHeight;
  info.geometry.aspect_ratio = 4.0f / 3.0f;
  info.timing.fps = static_cast<double>(kRetracesPerSecond);
  info.timing.sample_rate = host ? host->Track().Rate() : kSilentRate;
  return info;
}

}  // namespace

RETRO_API unsigned retro_api_version() { return RETRO_API_VERSION; }

RETRO_API void retro_set_environment(retro_environment_t callback) {
  environment = callback;
  bool no_game = true;
  Environment(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &no_game);
  Environment(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable*>(kVariables));
  AskFrontend();
}
RETRO_API void retro_set_video_refresh(retro_video_refresh_t callback) { video_refresh = callback; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback) { audio_batch = callback; }
RETRO_API void retro_set_input_poll(retro_input_poll_t callback) { input_poll = callback; }
RETRO_API void retro_set_input_state(retro_input_state_t callback) { input_state = callback; }
RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API void retro_init() {}
RETRO_API void retro_deinit() {
  StopShow();
  loaded = false;  // a reset after this starts nothing
}

RETRO_API void retro_get_system_info(retro_system_info* info) {
  *info = retro_system_info{};
  info->library_name = "Skyward";
  info->library_version = SKYWARD_VERSION;
  info->valid_extensions = "001";
  info->need_fullpath = true;  // the other data files lie beside it
  info->block_extract = true;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) { *info = AvInfo(); }

RETRO_API bool retro_load_game(const retro_game_info* game) {
  StopShow();
  loaded = false;
  retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
  if (!Environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
    Log(RETRO_LOG_ERROR, "the frontend takes no XRGB8888 pictures (or has given the core no environment call)");
    return false;
  }
  AskFrontend();
  std::string folder;
  if (game && game->path && *game->path && !ContentFolder(game->path, &folder)) return false;
  static const retro_keyboard_callback keyboard{OnKeyboard};
  Environment(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, const_cast<retro_keyboard_callback*>(&keyboard));
  static const retro_input_descriptor descriptors[] = {
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "Music: yes (y)"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "Music: no (n)"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "Machine speed 6"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Machine speed 5"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, "Machine speed 4"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Machine speed 3"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L, "Machine speed 2"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R, "Machine speed 1"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START, "Next part (Space)"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_SELECT, "Next part (Space)"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_X, "Next part (Space)"},
      {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_Y, "Next part (Space)"},
      {0, 0, 0, 0, nullptr},
  };
  Environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, const_cast<retro_input_descriptor*>(descriptors));

  content_folder = folder;
  StartShow(CoreOptions());
  loaded = true;
  const retro_system_av_info info = AvInfo();  // as the frontend asks for it after the load
  told_width = static_cast<int>(info.geometry.base_width);
  told_height = static_cast<int>(info.geometry.base_height);
  told_rate = static_cast<uint32_t>(info.timing.sample_rate);
  return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }

RETRO_API void retro_unload_game() {
  StopShow();
  loaded = false;
}

RETRO_API void retro_reset() {
  if (loaded) StartShow(CoreOptions());
}

RETRO_API void retro_run() {
  if (input_poll) input_poll();
  if (!host) return;
  if (showing) {
    DeliverKeys();
    if (host->StepFrame()) ++retraces;
    TellHowToAnswer();
  } else {
    host->HoldMessage(++retraces);
  }
  TellMessages();
  if (host->Track().Rate() != told_rate) {
    told_rate = host->Track().Rate();
    retro_system_av_info info = AvInfo();
    Environment(RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO, &info);
    told_width = host->Width();
    told_height = host->Height();
  } else if (host->Width() != told_width || host->Height() != told_height) {
    retro_game_geometry geometry = AvInfo().geometry;
    Environment(RETRO_ENVIRONMENT_SET_GEOMETRY, &geometry);
    told_width = host->Width();
    told_height = host->Height();
  }
  if (video_refresh)
    video_refresh(host->Pixels(), static_cast<unsigned>(host->Width()), static_cast<unsigned>(host->Height()),
                  static_cast<size_t>(host->Width()) * sizeof(uint32_t));
  std::vector<int16_t>& samples = host->Track().Samples();
  for (size_t done = 0; audio_batch && done < samples.size() / 2;) {
    const size_t taken = audio_batch(samples.data() + 2 * done, samples.size() / 2 - done);
    if (taken == 0) break;
    done += taken;
  }
  samples.clear();
}

RETRO_API size_t retro_serialize_size() { return kStateBytes; }

RETRO_API bool retro_serialize(void* data, size_t size) {
  if (!showing || !data) {
    Log(RETRO_LOG_WARN, "no savestate: the show does not run");
    return false;
  }
  const Options& options = host->options();
  RunState state;
  state.machine = options.machine;
  state.memory_kb = options.memory_kb;
  state.time = *options.time;
  state.own_data = content_folder.empty();
  state.retrace = retraces;
  state.keys = host->RunKeys();
  std::string error;
  if (WriteState(state, static_cast<uint8_t*>(data), size, &error)) return true;
  Log(RETRO_LOG_WARN, "no savestate: " + error);
  return false;
}

// The run of the state made again: the show from program start with its machine, memory, time and keys, run
// unseen to the retrace before the one it reached and seen from that one on, so that the next frame is the
// state's next one. A state that the show does not reach (keys of a show that ended before) is refused, and the
// show starts again from its start (one machine runs one show: the run before is gone by then).
RETRO_API bool retro_unserialize(const void* data, size_t size) {
  RunState state;
  std::string error;
  if (!loaded) error = "no show is loaded";
  if (!loaded || !ReadState(static_cast<const uint8_t*>(data), data ? size : 0, &state, &error)) {
    Log(RETRO_LOG_WARN, "the savestate is refused: " + error);
    return false;
  }
  if (state.own_data != content_folder.empty()) {
    Log(RETRO_LOG_WARN, std::string("the savestate is refused: it was made with ") +
                            (state.own_data ? "the data inside the core" : "a content's data files"));
    return false;
  }
  Options options = CoreOptions();
  options.machine = state.machine;
  options.memory_kb = state.memory_kb;
  options.time = state.time;
  options.key_script = state.keys;
  ShowPoint seen;
  if (state.retrace > 0) seen.frame = state.retrace - 1;
  StartShow(options, seen);
  while (showing && retraces < state.retrace && host->StepFrame()) ++retraces;
  if (!showing || retraces != state.retrace) {
    Log(RETRO_LOG_WARN, "the savestate is refused: the show does not reach its retrace " +
                            std::to_string(state.retrace));
    StartShow(CoreOptions());
    return false;
  }
  host->Track().Samples().clear();
  TellMessages();
  return true;
}

RETRO_API void retro_cheat_reset() {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}
RETRO_API unsigned retro_get_region() { return RETRO_REGION_NTSC; }
RETRO_API void* retro_get_memory_data(unsigned) { return nullptr; }
RETRO_API size_t retro_get_memory_size(unsigned) { return 0; }
