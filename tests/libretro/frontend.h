// A libretro frontend of the tests' own: loads a core with dlopen, answers its environment calls, delivers
// keyboard and gamepad input at given frames and keeps what each retro_run gave (the picture's size and CRC,
// the sound as raw samples, the changes of geometry and rate, the core's log and its notices for the screen).
#pragma once
#include <libretro.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SeenFrame {
  unsigned width, height;
  uint32_t crc;  // CRC-32 of the XRGB8888 pixels, row by row
};

struct AvChange {
  uint64_t frame;  // the retro_run (1, 2, ...) that told it
  unsigned width, height;
  double sample_rate;  // 0: a geometry change only
};

struct KeyPress {
  unsigned keycode;
  uint32_t character;
};

// A notice for the frontend's screen (SET_MESSAGE, or SET_MESSAGE_EXT).
struct Notice {
  uint64_t frame;  // the retro_run that sent it
  std::string text;
  bool ext;
  unsigned duration;  // frames (SET_MESSAGE) or milliseconds (SET_MESSAGE_EXT)
};

// The core's procedures.
struct CoreApi {
  void (*init)();
  void (*deinit)();
  void (*set_environment)(retro_environment_t);
  void (*set_video_refresh)(retro_video_refresh_t);
  void (*set_audio_sample_batch)(retro_audio_sample_batch_t);
  void (*set_input_poll)(retro_input_poll_t);
  void (*set_input_state)(retro_input_state_t);
  void (*get_system_av_info)(retro_system_av_info*);
  bool (*load_game)(const retro_game_info*);
  void (*unload_game)();
  void (*run)();
  void (*reset)();
  size_t (*serialize_size)();
  bool (*serialize)(void*, size_t);
  bool (*unserialize)(const void*, size_t);
};

class Frontend {
 public:
  // Loads the core (dlopen, retro_set_*, retro_init); Loaded() says whether that worked. Without set_up only the
  // core's procedures are found: the test calls them (api()) in an order of its own, with the frontend's
  // environment call.
  explicit Frontend(const std::string& core_path, bool set_up = true);
  ~Frontend();  // retro_deinit, dlclose
  bool Loaded() const { return api_ != nullptr; }
  const CoreApi& api() const { return *api_; }
  static bool Environment(unsigned command, void* data);

  std::map<std::string, std::string> variables;  // the core options' values
  // Input by frame: the keys pressed (down and up) before retro_run n + 1, the pad's buttons (a bit per
  // RETRO_DEVICE_ID_JOYPAD_*) held during retro_run n + 1.
  std::map<uint64_t, std::vector<KeyPress>> keys;
  std::map<uint64_t, uint16_t> pad;

  // retro_load_game with the content's path (empty: no content). False when the core refused it.
  bool Load(const std::string& content = "");
  // retro_run frames times, keeping what each gave.
  void Run(uint64_t frames);
  void Reset();   // retro_reset; the frames count on from 0
  void Unload();  // retro_unload_game
  // A savestate as the frontend keeps it (retro_serialize_size once, then retro_serialize): empty when the core
  // refused; and its restore (retro_unserialize), which leaves the frame count to the test.
  std::vector<uint8_t> Save();
  bool Restore(const std::vector<uint8_t>& state);

  uint64_t frame = 0;  // retro_runs since the load or reset
  bool crc_frames = true;  // false: the pictures' CRCs are left out (SeenFrame::crc 0), for the benchmark
  std::vector<SeenFrame> frames;
  std::vector<int16_t> audio;  // every sample the core gave, stereo
  std::vector<uint64_t> audio_per_frame;  // stereo frames given in each retro_run
  std::vector<AvChange> changes;
  std::vector<std::string> log;
  std::vector<Notice> notices;
  unsigned message_version = 1;  // GET_MESSAGE_INTERFACE_VERSION's answer: 1 takes SET_MESSAGE_EXT
  // Every environment call fails, as RetroArch's do while it reads a core's information (and calls
  // retro_set_environment again then).
  bool ignoring = false;
  double sample_rate = 0;  // from retro_get_system_av_info, then SET_SYSTEM_AV_INFO
  unsigned base_width = 0, base_height = 0;
  double fps = 0, aspect = 0;
  // Clears what was kept (not the input).
  void Forget();


 private:
  static void VideoRefresh(const void* data, unsigned width, unsigned height, size_t pitch);
  static size_t AudioBatch(const int16_t* samples, size_t count);
  static void InputPoll() {}
  static int16_t InputState(unsigned port, unsigned device, unsigned index, unsigned id);

  void* library_ = nullptr;
  CoreApi* api_ = nullptr;
};
