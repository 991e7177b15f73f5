// The host's command line. Without arguments the program is exactly the show; none of the options changes it.
// Which options there are, which hosts take each and what each value may be is the table of
// host/option_table.h; this is what they set and how a host reads them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/key_script.h"
#include "platform/time_of_day.h"

struct Options {
  bool headless = false;
  std::string keys;                // --keys SCRIPT
  std::vector<ScriptedKey> key_script;  // the script's key presses
  std::string data_folder;         // --data DIR
  std::string machine = "486dx2";  // --machine NAME
  uint32_t memory_kb = 0;          // --memory KB
  bool memory_set = false;
  std::optional<TimeOfDay> time;   // --time HH:MM:SS.hh
  std::string frame_log;           // --frame-log FILE
  std::string dump_frames;         // --dump-frames LIST
  std::vector<std::pair<uint64_t, uint64_t>> dump_ranges;  // the list's retraces, first to last
  std::string dump_dir;            // --dump-dir DIR
  std::string start_at;            // --start-at WHERE: a part's name or a time of the show
  // The window and the recorder.
  bool fullscreen = false;         // --fullscreen
  int window_width = 0, window_height = 0;  // --window WxH (0: the default size)
  bool integer_scale = false;      // --integer-scale
  std::string record;              // --record FILE
  int record_width = 640, record_height = 400;  // --record-size WxH
  bool record_size_set = false;
  std::string record_preset;       // --record-preset NAME (empty: the fast default)
  int record_rate = 0;             // --record-rate 70|60 (0: the preset's, 70 for fast and 60 for upload)
  std::string record_from, record_to;  // --record-from, --record-to: a part's name or a time of the show
  bool stats = false;              // --stats
};

// The hosts that options are for, as bits of a set. The page is a host too: its parameters are the options that
// have a page name in the table.
enum class OptionHost : unsigned { Window = 1, Headless = 2, Recorder = 4, Core = 8 };

// The host that the native program runs for these options: the recorder with --record, the headless run with
// --headless, else the window.
OptionHost HostOf(const Options& options);

// Parses the native program's command line. Returns the options, or nothing with *exit_code set: 0 after --help
// or --version (printed to standard output), 64 after a bad option or value or an option that the host of the
// command line cannot use (a one-line message and the usage on stderr).
std::optional<Options> ParseOptions(int argc, char** argv, int* exit_code);

// Parses words (without the program's name) for a host that takes what it can use and prints nothing: each bad
// option or value, and each option that host does not take, is left out with a message in *left_out; the others
// are used.
Options ParseOptionsLeniently(const std::vector<std::string>& words, OptionHost host,
                              std::vector<std::string>* left_out);

std::string UsageText();
