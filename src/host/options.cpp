#include "host/options.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <getopt.h>

#include "host/frame_log.h"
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
         "  --record FILE         write the show as a video with its music, without a window: .mp4 to watch and\n"
         "                        share, .mkv lossless (VP9 in RGB, FLAC) to edit, .webm (VP9, Opus)\n"
         "  --record-size WxH     the video's frame size (default 640x400), for example 1440x1080; the picture\n"
         "                        fills it with sharp pixels and is shown at 4:3\n"
         "  --record-preset NAME  fast (default) or upload (.mp4 for video sites: H.264 High, 1440x1080 at 60 fps\n"
         "                        unless --record-size and --record-rate say otherwise, the sites' bit rates,\n"
         "                        AAC 384 kbit/s)\n"
         "  --record-rate FPS     70 (one frame per retrace; the default of fast) or 60 (what a 60 Hz monitor\n"
         "                        shows; the default of upload)\n"
         "  --record-from WHERE   the video starts at a part (its name, as in the frame log) or a time of the\n"
         "                        show (SECONDS or M:SS, decimals allowed)\n"
         "  --record-to WHERE     the video ends after that part, or at that time\n"
         "  --stats               at the end, figures of the run on stderr (frames, underruns, CPU, memory)\n"
         "  --fullscreen          start in full screen\n"
         "  --window WxH          first window size\n"
         "  --integer-scale       show the picture in whole-pixel steps only\n"
         "  -h, --help, --version\n"
         "Keys in the window: Alt+Enter full screen, Pause (or Alt+Pause) pause, Ctrl+F5 screenshot, Ctrl+F8 mute.\n";
}

namespace {

bool ParseNumber(const std::string& text, uint64_t max, uint64_t* value) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = std::stoull(text);
  return *value <= max;
}

bool ParseTime(const std::string& text, TimeOfDay* time) {
  // Exactly "DD:DD:DD.DD": two digits each, no sign, no blank.
  static constexpr char kPattern[] = "00:00:00.00";
  if (text.size() != sizeof kPattern - 1) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (kPattern[i] == '0' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != kPattern[i]) return false;
  auto two = [&](size_t at) { return static_cast<unsigned>((text[at] - '0') * 10 + (text[at + 1] - '0')); };
  const unsigned h = two(0), m = two(3), s = two(6), hs = two(9);
  if (h > 23 || m > 59 || s > 59 || hs > 99) return false;
  *time = {static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s), static_cast<uint8_t>(hs)};
  return true;
}

bool ParseSize(const std::string& text, int* width, int* height) {
  const size_t x = text.find('x');
  uint64_t w, h;
  if (x == std::string::npos || !ParseNumber(text.substr(0, x), 65535, &w) ||
      !ParseNumber(text.substr(x + 1), 65535, &h))
    return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

bool ParseWindow(const std::string& text, int* width, int* height) {
  return ParseSize(text, width, height) && *width >= 64 && *height >= 40 && *width <= 16384 && *height <= 16384;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, int* exit_code) {
  Options options;
  auto fail = [exit_code](const std::string& message) -> std::optional<Options> {
    std::fprintf(stderr, "skyward: %s\n%s", message.c_str(), UsageText().c_str());
    *exit_code = 64;
    return std::nullopt;
  };
  // getopt_long gives the habits of GNU tools: --name=value as well as --name value, and unambiguous
  // abbreviations. Its own messages are off ("+:" stops at the first argument that is no option).
  enum : int { kHelp = 'h', kVersion = 256, kHeadless, kFullscreen, kIntegerScale, kKeys, kData, kMachine,
               kMemory, kTime, kFrameLog, kDumpFrames, kDumpDir, kRecord, kWindow,
               kRecordSize, kStats, kRecordPreset, kRecordRate, kRecordFrom, kRecordTo };
  static const option kLongOptions[] = {
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {"headless", no_argument, nullptr, kHeadless},
      {"fullscreen", no_argument, nullptr, kFullscreen},
      {"integer-scale", no_argument, nullptr, kIntegerScale},
      {"keys", required_argument, nullptr, kKeys},
      {"data", required_argument, nullptr, kData},
      {"machine", required_argument, nullptr, kMachine},
      {"memory", required_argument, nullptr, kMemory},
      {"time", required_argument, nullptr, kTime},
      {"frame-log", required_argument, nullptr, kFrameLog},
      {"dump-frames", required_argument, nullptr, kDumpFrames},
      {"dump-dir", required_argument, nullptr, kDumpDir},
      {"record", required_argument, nullptr, kRecord},
      {"window", required_argument, nullptr, kWindow},
      {"record-size", required_argument, nullptr, kRecordSize},
      {"stats", no_argument, nullptr, kStats},
      {"record-preset", required_argument, nullptr, kRecordPreset},
      {"record-rate", required_argument, nullptr, kRecordRate},
      {"record-from", required_argument, nullptr, kRecordFrom},
      {"record-to", required_argument, nullptr, kRecordTo},
      {nullptr, 0, nullptr, 0}};
  opterr = 0;
  optind = 0;  // a fresh scan, also when called again
  for (int c; (c = getopt_long(argc, argv, "+:h", kLongOptions, nullptr)) != -1;) {
    // A missing value comes to the same check as a bad one, with no value.
    const char* argument = c == ':' ? nullptr : optarg;
    const int id = c == ':' ? optopt : c;
    auto value = [argument](std::string* target) {
      if (!argument) return false;
      *target = argument;
      return true;
    };
    std::string text;
    switch (id) {
      case kHelp:
        std::fputs(UsageText().c_str(), stdout);
        *exit_code = 0;
        return std::nullopt;
      case kVersion:
        std::printf("skyward %s\nCopyright 2026 the Skyward developers, under the MIT License.\n",
                    SKYWARD_VERSION);
        *exit_code = 0;
        return std::nullopt;
      case kHeadless:
        options.headless = true;
        break;
      case kFullscreen:
        options.fullscreen = true;
        break;
      case kIntegerScale:
        options.integer_scale = true;
        break;
      case kKeys: {
        if (!value(&options.keys)) return fail("--keys needs a script");
        std::string error;
        if (!ParseKeyScript(options.keys, &options.key_script, &error)) return fail(error);
        break;
      }
      case kData:
        if (!value(&options.data_folder) || options.data_folder.empty()) return fail("--data needs a folder");
        break;
      case kMachine:
        if (!value(&options.machine) || !FindMachine(options.machine))
          return fail("--machine takes one of " + MachineNames());
        break;
      case kMemory: {
        uint64_t kb;
        if (!value(&text) || !ParseNumber(text, 1024, &kb)) return fail("--memory takes a number of KB, 0 to 1024");
        options.memory_kb = static_cast<uint32_t>(kb);
        options.memory_set = true;
        break;
      }
      case kTime: {
        TimeOfDay time;
        if (!value(&text) || !ParseTime(text, &time)) return fail("--time takes HH:MM:SS.hh, for example 20:15:07.42");
        options.time = time;
        break;
      }
      case kFrameLog:
        if (!value(&options.frame_log) || options.frame_log.empty()) return fail("--frame-log needs a file");
        break;
      case kDumpFrames:
        if (!value(&options.dump_frames) || !ParseFrameList(options.dump_frames, &options.dump_ranges))
          return fail("--dump-frames takes retrace numbers and ranges a-b separated by commas");
        break;
      case kDumpDir:
        if (!value(&options.dump_dir) || options.dump_dir.empty()) return fail("--dump-dir needs a folder");
        break;
      case kRecord:
        if (!value(&options.record) || options.record.empty()) return fail("--record needs a file");
        break;
      case kRecordSize:
        // Which sizes a codec takes is the recorder's to say.
        if (!value(&text) || !ParseSize(text, &options.record_width, &options.record_height))
          return fail("--record-size takes WIDTHxHEIGHT, for example 1440x1080");
        options.record_size_set = true;
        break;
      case kStats:
        options.stats = true;
        break;
      case kRecordPreset:
        if (!value(&options.record_preset) || (options.record_preset != "fast" && options.record_preset != "upload"))
          return fail("--record-preset takes fast or upload");
        break;
      case kRecordRate:
        if (!value(&text) || (text != "70" && text != "60")) return fail("--record-rate takes 70 or 60");
        options.record_rate = std::stoi(text);
        break;
      // The parts and times of the show are the recorder's to check.
      case kRecordFrom:
        if (!value(&options.record_from) || options.record_from.empty())
          return fail("--record-from needs a part or a time");
        break;
      case kRecordTo:
        if (!value(&options.record_to) || options.record_to.empty())
          return fail("--record-to needs a part or a time");
        break;
      case kWindow:
        if (!value(&text) || !ParseWindow(text, &options.window_width, &options.window_height))
          return fail("--window takes WIDTHxHEIGHT, for example 960x720");
        break;
      default: {
        // optopt is 0 for an unknown or ambiguous long option, the option's id for a value given to a long
        // option that takes none, and the letter of an unknown short option.
        if (optopt == 0) return fail("unknown option " + std::string(argv[optind - 1]));
        if (optopt == kHelp || optopt >= kVersion) {
          const std::string given = argv[optind - 1];
          return fail(given.substr(0, given.find('=')) + " takes no value");
        }
        return fail("unknown option -" + std::string(1, static_cast<char>(optopt)));
      }
    }
  }
  if (optind < argc) return fail("unknown option " + std::string(argv[optind]));
  if (!options.dump_frames.empty() && options.dump_dir.empty()) return fail("--dump-frames needs --dump-dir");
  if (options.dump_frames.empty() && !options.dump_dir.empty()) return fail("--dump-dir goes with --dump-frames");
  if (options.record.empty() && options.record_size_set) return fail("--record-size goes with --record");
  if (options.record.empty() && (!options.record_preset.empty() || options.record_rate != 0 ||
                                 !options.record_from.empty() || !options.record_to.empty()))
    return fail("--record-preset, --record-rate, --record-from and --record-to go with --record");
  return options;
}
