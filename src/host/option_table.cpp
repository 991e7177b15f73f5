/*
 * Holds the command line's options as one table, and answers from it the usage text and the
 * lookups by long name, short name and page parameter. The table is built on first use and then
 * stays unchanged, so the lookups can hand out pointers to its rows. The parser finds a row by
 * name and then calls the row's setter or does its action; adding a row is enough to make an
 * option known to the usage and to every lookup here.
 */
#include "host/option_table.h"

#include <cstring>

#include "host/option_values.h"
#include "platform/machine.h"

namespace {

// The OptionHost values serve as bits, named here as plain numbers so that the rows can join them
// with |.
constexpr unsigned kWindow = static_cast<unsigned>(OptionHost::Window);
constexpr unsigned kHeadless = static_cast<unsigned>(OptionHost::Headless);
constexpr unsigned kRecorder = static_cast<unsigned>(OptionHost::Recorder);
constexpr unsigned kCore = static_cast<unsigned>(OptionHost::Core);
constexpr unsigned kProgram = kWindow | kHeadless | kRecorder;  // the native program, whichever way it runs
constexpr unsigned kEvery = kProgram | kCore;

// Rows are filled by position in the field order of OptionSpec; a row that leaves out the last
// field gets OptionAction::Set. --help and --version have no setter, so a caller must look at the
// action, or test set, before calling it. The order of the rows is the order within each usage
// group and in the list of page names.
std::vector<OptionSpec> MakeTable() {
  using G = OptionGroup;
  return {
      // The recorder runs without a window either way: --headless beside --record asks for nothing it lacks.
      {"headless", 0, nullptr, G::Show, kHeadless | kRecorder, "headless", SetHeadless,
       "no window and no audio device; the virtual clock runs free"},
      {"keys", 0, "SCRIPT", G::Show, kEvery, "keys", SetKeys,
       "key presses: characters, names (space enter esc tab backspace f1..f10 up down\n"
       "left right home end pgup pgdn ins del alt+LETTER) and @N (the keys after it\n"
       "arrive at retrace N), separated by blanks"},
      {"data", 0, "DIR", G::Show, kProgram, nullptr, SetDataFolder, "where skyward.001 to skyward.004 are read"},
      {"machine", 0, "NAME", G::Show, kEvery, "machine", SetMachine,
       "machine profile: " + MachineNames() + " (default 486dx2)"},
      {"memory", 0, "KB", G::Show, kEvery, "memory", SetMemory,
       "free conventional memory of the emulated machine (default 600)"},
      {"time", 0, "HH:MM:SS.hh", G::Show, kEvery, "time", SetTime, "the time of day that seeds the plasma"},
      {"start-at", 0, "WHERE", G::Show, kWindow | kHeadless, "at", SetStartAt,
       "start the show at a part or a time (the frames before it run unseen)"},
      {"frame-log", 0, "FILE", G::Outputs, kEvery, nullptr, SetFrameLog,
       "one line per retrace: frame ms view screen dac step"},
      {"dump-frames", 0, "LIST", G::Outputs, kEvery, nullptr, SetDumpFrames,
       "PNG of each listed retrace (numbers from 1 and ranges a-b, comma separated)"},
      {"dump-dir", 0, "DIR", G::Outputs, kEvery, nullptr, SetDumpDir, "where --dump-frames writes"},
      {"stats", 0, nullptr, G::Outputs, kProgram, nullptr, SetStats,
       "at the end, figures of the run on stderr (frames, underruns, CPU, memory)"},
      {"record", 0, "FILE", G::Recorder, kRecorder, nullptr, SetRecord,
       "write the show as a video with its music, without a window: .mp4 to watch and\n"
       "share, .mkv lossless (VP9 in RGB, FLAC) to edit, .webm (VP9, Opus)"},
      {"record-size", 0, "WxH", G::Recorder, kRecorder, nullptr, SetRecordSize,
       "the video's frame size (default 640x400), for example 1440x1080; the picture\n"
       "fills it with sharp pixels and is shown at 4:3"},
      {"record-preset", 0, "NAME", G::Recorder, kRecorder, nullptr, SetRecordPreset,
       "fast (default) or upload (.mp4 for video sites: H.264 High, 1440x1080 at 60 fps\n"
       "unless --record-size and --record-rate say otherwise, the sites' bit rates,\n"
       "AAC 384 kbit/s)"},
      {"record-rate", 0, "FPS", G::Recorder, kRecorder, nullptr, SetRecordRate,
       "70 (one frame per retrace; the default of fast) or 60 (what a 60 Hz monitor\n"
       "shows; the default of upload)"},
      {"record-from", 0, "WHERE", G::Recorder, kRecorder, nullptr, SetRecordFrom,
       "the video starts at a part (its name, as in the frame log) or a time of the\n"
       "show (SECONDS or M:SS, decimals allowed)"},
      {"record-to", 0, "WHERE", G::Recorder, kRecorder, nullptr, SetRecordTo,
       "the video ends after that part, or at that time"},
      {"fullscreen", 0, nullptr, G::Window, kWindow, nullptr, SetFullscreen, "start in full screen"},
      {"window", 0, "WxH", G::Window, kWindow, nullptr, SetWindow, "first window size"},
      {"integer-scale", 0, nullptr, G::Window, kWindow, nullptr, SetIntegerScale,
       "show the picture in whole-pixel steps only"},
      {"help", 'h', nullptr, G::Help, kProgram, nullptr, nullptr, "print these options and the window's keys",
       OptionAction::PrintUsage},
      {"version", 0, nullptr, G::Help, kProgram, nullptr, nullptr, "print the version", OptionAction::PrintVersion},
  };
}

struct GroupHeading {
  OptionGroup group;
  const char* heading;
};
// The usage walks this list, so its order is the order of the groups there. An option whose group
// has no heading here would be accepted by the parser but missing from the usage.
constexpr GroupHeading kHeadings[] = {
    {OptionGroup::Show, "The show:"},
    {OptionGroup::Outputs, "Outputs:"},
    {OptionGroup::Recorder, "The recorder (with --record):"},
    {OptionGroup::Window, "The window's own (without --headless and --record):"},
    {OptionGroup::Help, "Help:"},
};

// One option in the usage: its names and value in a column of 24, then its help, the help's further lines under
// its first.
std::string UsageLines(const OptionSpec& option) {
  constexpr size_t kColumn = 24;
  std::string names = "  ";
  if (option.letter) names += std::string("-") + option.letter + ", ";
  names += std::string("--") + option.name;
  if (option.value) names += std::string(" ") + option.value;
  // At least two blanks part the names from the help. "  --keys SCRIPT" is 15 long and gets 9
  // blanks, so its help starts at column 24; names of 23 characters or more get just the two, and
  // their first help line starts further right.
  std::string text = names + std::string(names.size() + 2 <= kColumn ? kColumn - names.size() : 2, ' ');
  // A line break in the help is followed by 24 blanks, which puts the next line under the first;
  // the help texts therefore carry no indent of their own.
  for (const char c : option.help) text += c == '\n' ? "\n" + std::string(kColumn, ' ') : std::string(1, c);
  return text + "\n";
}

}  // namespace

const std::vector<OptionSpec>& OptionTable() {
  // A local static, made at the first call and kept to the end of the program: the parser keeps
  // pointers to rows while it works, and they must not move.
  static const std::vector<OptionSpec> table = MakeTable();
  return table;
}

std::string UsageText() {
  std::string text =
      "usage: skyward [options]\n"
      "Without options the show runs in a window with sound, exactly as on a 486 with a VGA card.\n";
  for (const GroupHeading& heading : kHeadings) {
    text += std::string(heading.heading) + "\n";
    // The whole table is gone through for each heading, so rows of one group need not stand
    // together.
    for (const OptionSpec& option : OptionTable())
      if (option.group == heading.group) text += UsageLines(option);
  }
  return text +
         "Keys in the window: Alt+Enter full screen, Pause (or Alt+Pause) pause, Ctrl+F5 screenshot, Ctrl+F8 mute.\n";
}

// An exact name wins at once, even when longer names begin with it: "record" is --record although
// --record-size and others start the same way. Otherwise a beginning must fit one row: "stat"
// gives --stats, while "sta" fits --start-at too and is ambiguous.
const OptionSpec* FindLongOption(const std::string& given, std::string* error) {
  std::vector<const OptionSpec*> starting;
  for (const OptionSpec& option : OptionTable()) {
    if (given == option.name) return &option;
    // An empty name, as in "--=x", would be the beginning of every option; leaving it out here
    // makes it unknown instead of ambiguous.
    if (!given.empty() && std::strncmp(option.name, given.c_str(), given.size()) == 0) starting.push_back(&option);
  }
  if (starting.size() == 1) return starting.front();
  if (starting.empty()) {
    *error = "unknown option --" + given;
  } else {
    *error = "ambiguous option --" + given + ":";
    // For "d" the message ends in ": --data, --dump-frames or --dump-dir".
    for (size_t i = 0; i < starting.size(); ++i)
      *error += std::string(i == 0 ? " --" : i + 1 == starting.size() ? " or --" : ", --") + starting[i]->name;
  }
  return nullptr;
}

const OptionSpec* FindShortOption(char letter) {
  // Rows without a short name hold 0, and the first test keeps a letter of 0 from matching them.
  for (const OptionSpec& option : OptionTable())
    if (option.letter && option.letter == letter) return &option;
  return nullptr;
}

// Page names must be given in full, with no shortening, and can differ from the long name: "at"
// stands for --start-at.
const OptionSpec* FindPageParameter(const std::string& name) {
  for (const OptionSpec& option : OptionTable())
    if (option.page && name == option.page) return &option;
  return nullptr;
}

std::string PageParameterNames() {
  std::vector<const char*> names;
  for (const OptionSpec& option : OptionTable())
    if (option.page) names.push_back(option.page);
  std::string text;
  // With the present rows this gives "headless, keys, machine, memory, time and at".
  for (size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + std::string(names[i]);
  return text;
}
