/*
 * Loads a libretro core as a shared library and plays the host to it, so that a test can drive it
 * frame by frame. The constructor finds the core's entry points and registers the callbacks; Load
 * starts the content and Run steps it, feeding in the scripted keys and pad states by frame
 * number. What the core sends back during those calls arrives in the static callbacks, which reach
 * their object through one shared pointer and append to its records. Forget empties those records
 * between checks.
 */
#include "libretro/frontend.h"

#include <dlfcn.h>
#include <libretro.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdio>

namespace {

Frontend* current = nullptr;  // the callbacks are plain functions: one frontend at a time
// Null until a core registers a callback through Environment; Run sends no scripted keys while it
// is.
retro_keyboard_event_t keyboard = nullptr;

// Drops the level and cuts a message to the 4095 characters that fit the buffer.
void LogLine(retro_log_level, const char* format, ...) {
  char line[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  current->log.push_back(line);
}

}  // namespace

// Answers the core's requests; false means refused or unknown. While ignoring is set, every
// request is refused and nothing is recorded.
bool Frontend::Environment(unsigned command, void* data) {
  if (current->ignoring) return false;
  switch (command) {
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
      static_cast<retro_log_callback*>(data)->log = LogLine;
      return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
      // Only four-byte pixels are accepted, which VideoRefresh's row length of width * 4 relies
      // on.
      return *static_cast<retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_XRGB8888;
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
    case RETRO_ENVIRONMENT_SET_VARIABLES:
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
      return true;
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
      keyboard = static_cast<retro_keyboard_callback*>(data)->callback;
      return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
      auto* variable = static_cast<retro_variable*>(data);
      auto found = current->variables.find(variable->key);
      // The core gets a pointer into the stored string, not a copy, so the entry must stay
      // unchanged while the core uses it.
      variable->value = found == current->variables.end() ? nullptr : found->second.c_str();
      return variable->value != nullptr;
    }
    case RETRO_ENVIRONMENT_SET_GEOMETRY: {
      const auto* geometry = static_cast<retro_game_geometry*>(data);
      // A rate of 0 marks a change of geometry alone; a full timing change records its sample
      // rate.
      current->changes.push_back({current->frame, geometry->base_width, geometry->base_height, 0});
      return true;
    }
    case RETRO_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION:
      *static_cast<unsigned*>(data) = current->message_version;
      return true;
    case RETRO_ENVIRONMENT_SET_MESSAGE: {
      const auto* message = static_cast<const retro_message*>(data);
      current->notices.push_back({current->frame, message->msg, false, message->frames});
      return true;
    }
    case RETRO_ENVIRONMENT_SET_MESSAGE_EXT: {
      const auto* message = static_cast<const retro_message_ext*>(data);
      if (current->message_version < 1) return false;
      current->notices.push_back({current->frame, message->msg, true, message->duration});
      return true;
    }
    case RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO: {
      const auto* info = static_cast<retro_system_av_info*>(data);
      current->sample_rate = info->timing.sample_rate;
      current->changes.push_back(
          {current->frame, info->geometry.base_width, info->geometry.base_height, info->timing.sample_rate});
      return true;
    }
    default:
      return false;
  }
}

// Only the visible part of each row is digested, so padding up to the pitch cannot change the CRC.
// A null picture, or crc_frames off, records a CRC of 0.
void Frontend::VideoRefresh(const void* data, unsigned width, unsigned height, size_t pitch) {
  uLong crc = crc32(0, nullptr, 0);
  for (unsigned y = 0; current->crc_frames && data && y < height; ++y)
    crc = crc32(crc, static_cast<const Bytef*>(data) + y * pitch, width * 4);
  current->frames.push_back({width, height, static_cast<uint32_t>(crc)});
}

// One count is a stereo pair, hence two samples each. The tally goes to the entry that Run opened
// for this frame; samples that come before the first such entry are kept only in audio.
size_t Frontend::AudioBatch(const int16_t* samples, size_t count) {
  current->audio.insert(current->audio.end(), samples, samples + 2 * count);
  if (!current->audio_per_frame.empty()) current->audio_per_frame.back() += count;
  return count;
}

// Run has already raised frame when the core asks: in the first run it is 1, so the lookup is for
// 0. With entries at 0 and 5, the first five runs see the entry of 0 and the sixth that of 5.
int16_t Frontend::InputState(unsigned port, unsigned device, unsigned, unsigned id) {
  if (port != 0 || device != RETRO_DEVICE_JOYPAD) return 0;
  // The entry in force: the last one given at or before the frames run before this one.
  auto held = current->pad.upper_bound(current->frame - 1);
  if (held == current->pad.begin()) return 0;
  return (std::prev(held)->second >> id) & 1;
}

namespace {

// Clears *ok on a missing symbol and never sets it, so one flag serves a whole row of calls.
template <typename T>
void Bind(void* library, const char* name, T* function, bool* ok) {
  *function = reinterpret_cast<T>(dlsym(library, name));
  if (!*function) *ok = false;
}

}  // namespace

Frontend::Frontend(const std::string& core_path, bool set_up) {
  library_ = dlopen(core_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) return;
  auto* api = new CoreApi;
  bool ok = true;
  Bind(library_, "retro_init", &api->init, &ok);
  Bind(library_, "retro_deinit", &api->deinit, &ok);
  Bind(library_, "retro_set_environment", &api->set_environment, &ok);
  Bind(library_, "retro_set_video_refresh", &api->set_video_refresh, &ok);
  Bind(library_, "retro_set_audio_sample_batch", &api->set_audio_sample_batch, &ok);
  Bind(library_, "retro_set_input_poll", &api->set_input_poll, &ok);
  Bind(library_, "retro_set_input_state", &api->set_input_state, &ok);
  Bind(library_, "retro_get_system_av_info", &api->get_system_av_info, &ok);
  Bind(library_, "retro_load_game", &api->load_game, &ok);
  Bind(library_, "retro_unload_game", &api->unload_game, &ok);
  Bind(library_, "retro_run", &api->run, &ok);
  Bind(library_, "retro_reset", &api->reset, &ok);
  Bind(library_, "retro_serialize_size", &api->serialize_size, &ok);
  Bind(library_, "retro_serialize", &api->serialize, &ok);
  Bind(library_, "retro_unserialize", &api->unserialize, &ok);
  if (!ok) {
    delete api;
    return;
  }
  api_ = api;
  // Must precede set_environment, since the core may call Environment from inside it.
  current = this;
  if (!set_up) return;
  api_->set_environment(Environment);
  api_->set_video_refresh(VideoRefresh);
  api_->set_audio_sample_batch(AudioBatch);
  api_->set_input_poll(InputPoll);
  api_->set_input_state(InputState);
  api_->init();
}

// The core's code must still be mapped for deinit, and its callbacks may still need current, so
// the library is closed after the one and the pointer cleared last.
Frontend::~Frontend() {
  if (api_) api_->deinit();
  delete api_;
  if (library_) dlclose(library_);
  current = nullptr;
}

// Empty content starts the core with no game. The picture and sound figures are read only after a
// successful load, and the frame count starts again at 0.
bool Frontend::Load(const std::string& content) {
  current = this;
  retro_game_info game{content.c_str(), nullptr, 0, nullptr};
  if (!api_->load_game(content.empty() ? nullptr : &game)) return false;
  retro_system_av_info info{};
  api_->get_system_av_info(&info);
  sample_rate = info.timing.sample_rate;
  base_width = info.geometry.base_width;
  base_height = info.geometry.base_height;
  fps = info.timing.fps;
  aspect = info.geometry.aspect_ratio;
  frame = 0;
  return true;
}

// Keys stored under n are pressed and released just before the run that follows n completed ones,
// so those under 0 come before the first.
void Frontend::Run(uint64_t count) {
  current = this;
  for (uint64_t i = 0; i < count; ++i) {
    if (auto pressed = keys.find(frame); pressed != keys.end() && keyboard)
      for (const KeyPress& key : pressed->second) {
        keyboard(true, key.keycode, key.character, 0);
        keyboard(false, key.keycode, 0, 0);
      }
    ++frame;
    // Opened before the run, so a frame without sound keeps a 0 and the list stays one entry per
    // run.
    audio_per_frame.push_back(0);
    api_->run();
  }
}

// With the count back at 0, the scripted keys and pad entries apply again from their start.
void Frontend::Reset() {
  api_->reset();
  frame = 0;
}

void Frontend::Unload() { api_->unload_game(); }

// An empty result means that the core failed to serialize.
std::vector<uint8_t> Frontend::Save() {
  std::vector<uint8_t> state(api_->serialize_size());
  if (!api_->serialize(state.data(), state.size())) state.clear();
  return state;
}

// Leaves frame as it is: scripted input goes on from the present count, not from that of the saved
// state.
bool Frontend::Restore(const std::vector<uint8_t>& state) { return api_->unserialize(state.data(), state.size()); }

// Clears only what was recorded; the frame count, the scripts and the variables stay.
void Frontend::Forget() {
  frames.clear();
  audio.clear();
  audio_per_frame.clear();
  changes.clear();
  log.clear();
  notices.clear();
}
