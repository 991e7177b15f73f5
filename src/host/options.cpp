#include "host/options.h"

#include <cstdio>
#include <cstring>

#include "host/frame_dump.h"
#include "host/key_script.h"
#include "platform/machine.h"

std::string UsageText() {
  return "usage: skyward [options]\n"
         "Without options the show runs in a window with sound, exactly as on a 486 with a VGA card.\n"
         "  --headless            no window and no audio device; the virtual clock runs free\n"
         "  --keys SCRIPT         key presses: characters, names (space enter esc tab backspace f1..f10 up down\n"
         "                        left right home end pgup pgdn ins del alt+LETTER) and @N (the keys after it\n"
         "                        arrive at retrace N), separated by blanks\n"
         "  --data DIR            where skyward.001 to skyward.004 are read\n"
         "  --machine NAME        machine profile: " + MachineNames() + " (default 486dx2)\n"
         "  --memory KB           free conventional memory of the emulated machine (default 600)\n"
         "  --time HH:MM:SS.hh    the time of day that seeds the plasma\n"
         "  --frame-log FILE      one line per retrace: frame ms view screen dac step\n"
         "  --dump-frames LIST    PNG of each listed retrace (numbers and ranges a-b, comma separated)\n"
         "  --dump-dir DIR        where --dump-frames writes\n"
         "  --record FILE         write the show as a video (.mp4, .mkv, .webm) with its music, without a window\n"
         "  --fullscreen          start in full screen\n"
         "  --window WxH          first window size\n"
         "  --integer-scale       show the picture in whole-pixel steps only\n"
         "  --help, --version\n"
         "Keys in the window: Alt+Enter full screen, Pause (or Alt+Pause) pause, Ctrl+F5 screenshot.\n";
}

namespace {

bool ParseNumber(const std::string& text, uint64_t max, uint64_t* value) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = std::stoull(text);
  return *value <= max;
}

bool ParseTime(const std::string& text, TimeOfDay* time) {
  unsigned h, m, s, hs;
  char tail;
  if (std::sscanf(text.c_str(), "%2u:%2u:%2u.%2u%c", &h, &m, &s, &hs, &tail) != 4 || text.size() != 11) return false;
  if (h > 23 || m > 59 || s > 59 || hs > 99) return false;
  *time = {static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s), static_cast<uint8_t>(hs)};
  return true;
}

bool ParseWindow(const std::string& text, int* width, int* height) {
  const size_t x = text.find('x');
  uint64_t w, h;
  if (x == std::string::npos || !ParseNumber(text.substr(0, x), 16384, &w) ||
      !ParseNumber(text.substr(x + 1), 16384, &h) || w < 64 || h < 40)
    return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, int* exit_code) {
  Options options;
  auto fail = [exit_code](const std::string& message) -> std::optional<Options> {
    std::fprintf(stderr, "skyward: %s\n%s", message.c_str(), UsageText().c_str());
    *exit_code = 64;
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    auto value = [&](std::string* target) {
      if (i + 1 >= argc) return false;
      *target = argv[++i];
      return true;
    };
    std::string text;
    if (option == "--help") {
      std::fputs(UsageText().c_str(), stdout);
      *exit_code = 0;
      return std::nullopt;
    } else if (option == "--version") {
      std::printf("skyward %s\n", SKYWARD_VERSION);
      *exit_code = 0;
      return std::nullopt;
    } else if (option == "--headless") {
      options.headless = true;
    } else if (option == "--fullscreen") {
      options.fullscreen = true;
    } else if (option == "--integer-scale") {
      options.integer_scale = true;
    } else if (option == "--keys") {
      if (!value(&options.keys)) return fail("--keys needs a script");
      std::vector<ScriptedKey> keys;
      std::string error;
      if (!ParseKeyScript(options.keys, &keys, &error)) return fail(error);
    } else if (option == "--data") {
      if (!value(&options.data_folder) || options.data_folder.empty()) return fail("--data needs a folder");
    } else if (option == "--machine") {
      if (!value(&options.machine) || !FindMachine(options.machine))
        return fail("--machine takes one of " + MachineNames());
    } else if (option == "--memory") {
      uint64_t kb;
      if (!value(&text) || !ParseNumber(text, 1024, &kb)) return fail("--memory takes a number of KB, 0 to 1024");
      options.memory_kb = static_cast<uint32_t>(kb);
      options.memory_set = true;
    } else if (option == "--time") {
      TimeOfDay time;
      if (!value(&text) || !ParseTime(text, &time)) return fail("--time takes HH:MM:SS.hh, for example 20:15:07.42");
      options.time = time;
    } else if (option == "--frame-log") {
      if (!value(&options.frame_log) || options.frame_log.empty()) return fail("--frame-log needs a file");
    } else if (option == "--dump-frames") {
      std::vector<std::pair<uint64_t, uint64_t>> ranges;
      if (!value(&options.dump_frames) || !ParseFrameList(options.dump_frames, &ranges))
        return fail("--dump-frames takes retrace numbers and ranges a-b separated by commas");
    } else if (option == "--dump-dir") {
      if (!value(&options.dump_dir) || options.dump_dir.empty()) return fail("--dump-dir needs a folder");
    } else if (option == "--record") {
      if (!value(&options.record) || options.record.empty()) return fail("--record needs a file");
    } else if (option == "--window") {
      if (!value(&text) || !ParseWindow(text, &options.window_width, &options.window_height))
        return fail("--window takes WIDTHxHEIGHT, for example 960x720");
    } else {
      return fail("unknown option " + option);
    }
  }
  if (!options.dump_frames.empty() && options.dump_dir.empty()) return fail("--dump-frames needs --dump-dir");
  if (options.dump_frames.empty() && !options.dump_dir.empty()) return fail("--dump-dir goes with --dump-frames");
  return options;
}
