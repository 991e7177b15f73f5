// The command line: every bad option or value gets one line naming it and exit code 64; each host takes its own
// options and refuses the others, saying why.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "host/key_script.h"
#include "host/options.h"
#include "support/test_support.h"

namespace {

// Each word gets its own quotes, so an empty argument shows up as '' in a failure message. Quotes
// inside a word are not escaped: the text is for reading, not for a shell.
std::string Quoted(const std::vector<std::string>& args) {
  std::string command;
  for (const std::string& word : args) command += " '" + word + "'";
  return command;
}

// ParseOptions in this process; nothing when it refused them.
std::optional<Options> Parse(std::vector<std::string> args, int* exit_code) {
  // The program name has to go in before the pointers are taken, because inserting into the vector
  // can move the strings that argv points to.
  args.insert(args.begin(), "skyward");
  std::vector<char*> argv;
  // args is a by-value copy, so ParseOptions gets writable text as in main. That copy dies on
  // return, so what the tests read from the Options afterwards must not point into it.
  for (std::string& arg : args) argv.push_back(arg.data());
  // main's convention is that argv[argc] is null. The count passed below comes from args, which
  // leaves this entry out.
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(args.size()), argv.data(), exit_code);
}

// The run of a refused command line: exit code 64, nothing of the show, one line "skyward: ..." and then the usage
// (or nothing more). Returns the line.
std::string RefusedLine(const std::vector<std::string>& args, bool usage = true) {
  // The checks here are EXPECT and not ASSERT because gtest's fatal checks return without a value,
  // which a function returning a string does not allow.
  const ProcessResult result = RunSkyward(args);
  EXPECT_EQ(result.exit_code, 64);
  EXPECT_TRUE(result.out.empty()) << "nothing of the show runs";
  // With a start position of 0, rfind can match only at the very beginning, so a result of 0 means
  // that the text starts with the prefix.
  EXPECT_EQ(result.err.rfind("skyward: ", 0), 0u) << result.err;
  // Without a newline, line_end would be npos and line_end + 1 would wrap to 0, making the checks
  // below look at the wrong place; hence the early return.
  const size_t line_end = result.err.find('\n');
  if (line_end == std::string::npos) {
    ADD_FAILURE() << "no whole line: " << result.err;
    return result.err;
  }
  // When the newline is the last character, line_end + 1 equals the size, which compare accepts as
  // an empty rest. With usage expected, that fails the check; with usage false, it is the one
  // accepted outcome.
  if (usage)
    EXPECT_EQ(result.err.compare(line_end + 1, 7, "usage: "), 0) << "one line, then the usage: " << result.err;
  else
    EXPECT_EQ(line_end + 1, result.err.size()) << "one line: " << result.err;
  return result.err.substr(0, line_end);
}

}  // namespace

// Every bad option or value, through the whole program: one line naming the problem, then the usage (except for
// a data folder or a frame log that cannot be used, which are judged after the options), exit code 64, nothing of
// the show.
TEST(CommandLine, EachBadOptionOrValueGetsOneLineAndExitCode64) {
  // In the table below the outer braces build a Case and the inner ones its args. A row that gives
  // only args keeps usage at true.
  struct Case {
    std::vector<std::string> args;
    bool usage = true;
  };
  // Numeric options are tried with no value, an empty one, text, and numbers out of range, such as
  // 1025 for --memory or 63x480 for --window. The --data rows that expect no usage add --headless
  // and --keys n, which are valid, so that the folder is the only thing to refuse. SKYWARD_BINARY
  // must be a string literal, since it is joined to "--data=" at compile time.
  const std::vector<Case> cases = {
      {{"--bogus"}}, {{"-q"}}, {{"-x"}}, {{""}}, {{"headless"}}, {{"stray"}},  // -h is --help
      {{"--headless=yes"}}, {{"--help=me"}}, {{"--d", "/tmp"}},  // --d: --data, --dump-frames or --dump-dir
      {{"--keys"}}, {{"--keys", "y @x"}}, {{"--keys", "y @1x"}}, {{"--keys", "shift+q"}}, {{"--keys", "ctrl+c"}},
      {{"--keys", "@1234567890123"}}, {{"--keys", "@999999999999 y 6"}},
      {{"--data"}}, {{"--data", ""}}, {{"--data="}},
      {{"--data", "/nonexistent-folder", "--headless", "--keys", "n"}, false},
      {{"--data=" SKYWARD_BINARY, "--headless", "--keys", "n"}, false},  // a file, not a folder
      {{"--machine"}}, {{"--machine", ""}}, {{"--machine", "pentium"}}, {{"--machine", "486DX2"}},
      {{"--machine=pentium"}},
      {{"--memory"}}, {{"--memory", ""}}, {{"--memory", "lots"}}, {{"--memory", "-1"}}, {{"--memory", "1025"}},
      {{"--memory", "9999"}}, {{"--memory", "99999999999"}}, {{"--memory", "12k"}},
      {{"--time"}}, {{"--time", "12:00"}}, {{"--time", "24:00:00.00"}}, {{"--time", "25:00:00.00"}},
      {{"--time", "12:60:00.00"}}, {{"--time", "12:00:60.00"}}, {{"--time", "12:00:00.100"}},
      {{"--time", "12:00:00.1"}}, {{"--time", "aa:bb:cc.dd"}}, {{"--time", "+1:+2:+3.+4"}},
      {{"--time", " 1: 2: 3. 4"}},
      {{"--frame-log"}}, {{"--frame-log", ""}},
      {{"--frame-log", "/nonexistent-folder/frames.txt", "--headless", "--keys", "n"}, false},
      {{"--dump-frames"}}, {{"--dump-frames", ""}}, {{"--dump-frames", "1,2"}}, {{"--dump-frames", "3"}},
      {{"--dump-frames", "a", "--dump-dir", "/tmp"}}, {{"--dump-frames", "5-3", "--dump-dir", "/tmp"}},
      {{"--dump-frames", "1,", "--dump-dir", "/tmp"}}, {{"--dump-frames", ",1", "--dump-dir", "/tmp"}},
      {{"--dump-frames", "1-", "--dump-dir", "/tmp"}}, {{"--dump-frames", "-1", "--dump-dir", "/tmp"}},
      {{"--dump-frames", "1-2-3", "--dump-dir", "/tmp"}}, {{"--dump-frames", "0", "--dump-dir", "/tmp"}},
      {{"--dump-frames", "5,0-3", "--dump-dir", "/tmp"}},
      {{"--dump-dir"}}, {{"--dump-dir", ""}}, {{"--dump-dir", "/tmp"}},
      {{"--record"}}, {{"--record", ""}},
      {{"--window"}}, {{"--window", "big"}}, {{"--window", "640x"}}, {{"--window", "x480"}},
      {{"--window", "63x480"}}, {{"--window", "640x39"}}, {{"--window", "16385x480"}}, {{"--window", "640X480"}},
      {{"--window", "-640x480"}},
      {{"--start-at"}}, {{"--start-at", ""}}, {{"--", "--headless"}}, {{"--=x"}}, {{"-hh"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Quoted(c.args));
    // The returned line is dropped: this test checks the shape of the output, while the wording is
    // compared in the test of the hosts below.
    RefusedLine(c.args, c.usage);
  }
}

// Every option that takes a value reads it from the next argument and from --name=value alike (the recorder's
// after --record).
TEST(CommandLine, ValuesAfterAnEqualsSign) {
  // Each value must differ from the option's default, or the "changed nothing" check below fails.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--keys", "y @120 6"},  {"--data", "/tmp"},         {"--machine", "386sx"},
      {"--memory", "300"},     {"--time", "20:15:07.42"},  {"--frame-log", "frames.txt"},
      {"--record", "show.mkv"}, {"--window", "800x600"},   {"--start-at", "1:23.5"},
      {"--record-from", "DotCurve"}, {"--record-size", "1440x1080"},
  };
  // A refusal is recorded as a failure, and default Options stand in for the result, so the
  // remaining cases still run and no empty optional is read. The starting exit code of -1 shows in
  // the message if ParseOptions never set it.
  auto parse = [](const std::vector<std::string>& args) {
    int exit_code = -1;
    std::optional<Options> options = Parse(args, &exit_code);
    EXPECT_TRUE(options) << Quoted(args) << ": exit code " << exit_code;
    return options.value_or(Options{});
  };
  // Two results are compared field by field. An option added to the table needs its field here
  // too, otherwise its case fails as having changed nothing. For the time, only its presence is
  // compared.
  auto same = [](const Options& a, const Options& b) {
    return a.keys == b.keys && a.data_folder == b.data_folder && a.machine == b.machine &&
           a.memory_kb == b.memory_kb && a.memory_set == b.memory_set && a.time.has_value() == b.time.has_value() &&
           a.frame_log == b.frame_log && a.record == b.record && a.window_width == b.window_width &&
           a.window_height == b.window_height && a.dump_frames == b.dump_frames && a.dump_dir == b.dump_dir &&
           a.start_at == b.start_at && a.record_from == b.record_from && a.record_width == b.record_width;
  };
  for (const auto& [option, value] : cases) {
    // The recorder's further options are refused without --record, so they get it as context. The
    // prefix ends in a dash: --record-from matches it, while --record itself does not and is
    // parsed alone.
    const std::vector<std::string> context =
        option.rfind("--record-", 0) == 0 ? std::vector<std::string>{"--record", "a.mkv"} : std::vector<std::string>{};
    // words is a copy, so putting the context in front leaves the caller's list alone.
    auto with = [&](std::vector<std::string> words) {
      words.insert(words.begin(), context.begin(), context.end());
      return words;
    };
    const Options spaced = parse(with({option, value}));
    // The baseline is the context without the option. Without this check, an option that was
    // accepted but ignored would pass, as both of its spellings would then give equal results.
    EXPECT_FALSE(same(spaced, parse(context))) << option << " changed nothing";
    EXPECT_TRUE(same(parse(with({option + "=" + value})), spaced)) << option;
  }
  // The list of frames stays as the text that was given, with its comma and its range.
  const Options dumps = parse({"--dump-frames=12,100-120", "--dump-dir=/tmp"});
  EXPECT_EQ(dumps.dump_frames, "12,100-120");
  EXPECT_EQ(dumps.dump_dir, "/tmp");
  // A shortened name works as long as it fits one option only: --stat can only be --stats and
  // --start only --start-at, whereas --sta would fit both.
  const Options shortened = parse({"--head", "--stat", "--ti", "20:15:07.42", "--start=DotCurve"});
  EXPECT_TRUE(shortened.headless && shortened.stats && shortened.time && shortened.start_at == "DotCurve")
      << "abbreviations";
  // These three belong to the window, so they are parsed without --headless, which would refuse
  // them.
  EXPECT_TRUE(parse({"--full", "--integer", "--wi", "800x600"}).integer_scale);
}

// Each host, chosen by --record and --headless wherever they stand, takes its own options and refuses the others
// with a line that says whose option it is and why this host cannot use it.
TEST(CommandLine, EachHostTakesItsOwnOptionsAndRefusesTheOthers) {
  // The type held by expected decides how a row is judged: an OptionHost means that the line must
  // parse, a string that the program must refuse it.
  struct Case {
    std::vector<std::string> args;
    std::variant<OptionHost, const char*> expected;  // the host that runs, or the refusal's gist
  };
  // Several refusals appear with the host's option both before and after the refused one, because
  // the order must not matter. Shortened names are reported in full: --int is refused as
  // --integer-scale.
  const std::vector<Case> cases = {
      {{}, OptionHost::Window},
      {{"--fullscreen", "--window", "800x600", "--integer-scale", "--start-at", "DotCurve", "--stats"},
       OptionHost::Window},
      {{"--keys", "n", "--data", "/tmp", "--machine", "fast", "--memory", "300", "--time", "20:15:07.42",
        "--frame-log", "f.log", "--dump-frames", "1", "--dump-dir", "/tmp", "--stats", "--start-at", "83.5",
        "--headless"},
       OptionHost::Headless},
      {{"--record-size", "1440x1080", "--record-preset", "upload", "--record-rate", "60", "--record-from", "10",
        "--record-to", "DotCurve", "--keys", "n", "--frame-log", "f.log", "--stats", "--record", "x.mp4"},
       OptionHost::Recorder},
      {{"--headless", "--record", "x.mp4"}, OptionHost::Recorder},
      {{"--headless", "--fullscreen"}, "--fullscreen is an option of the window; --headless runs without one"},
      {{"--fullscreen", "--headless"}, "--fullscreen is an option of the window; --headless runs without one"},
      {{"--headless", "--window", "800x600"}, "--window is an option of the window; --headless runs without one"},
      {{"--head", "--int"}, "--integer-scale is an option of the window; --headless runs without one"},
      {{"--record", "x.mp4", "--window", "800x600"}, "--window is an option of the window; --record runs without"},
      {{"--fullscreen", "--record", "x.mp4"}, "--fullscreen is an option of the window; --record runs without"},
      {{"--record", "x.mp4", "--start-at", "DotCurve"},
       "--start-at is an option of the window, the headless run and the page; --record has --record-from"},
      {{"--record-size", "1440x1080"}, "--record-size is an option of the recorder; it goes with --record"},
      {{"--headless", "--record-from", "DotCurve"}, "--record-from is an option of the recorder; it goes with"},
      {{"--record-preset", "upload", "--headless"}, "--record-preset is an option of the recorder"},
      {{"--record-rate", "60"}, "--record-rate is an option of the recorder"},
      {{"--record-to", "9"}, "--record-to is an option of the recorder"},
      // A bad value is told before a refusal, which needs the whole command line.
      {{"--headless", "--fullscreen", "--memory", "lots"}, "--memory takes a number of KB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Quoted(c.args));
    // get_if gives null when the variant holds the text, which leads to the refusal branch.
    if (const OptionHost* host = std::get_if<OptionHost>(&c.expected)) {
      // Accepted lines are only parsed in this process, so no window opens and no recording
      // starts.
      int exit_code = -1;
      const std::optional<Options> options = Parse(c.args, &exit_code);
      // This has to be fatal, since the next line dereferences the optional.
      ASSERT_TRUE(options) << "exit code " << exit_code;
      EXPECT_EQ(HostOf(*options), *host);
    } else {
      const std::string line = RefusedLine(c.args);
      // The expected text is only a part of the line, so a row may stop before the end of the
      // message.
      EXPECT_NE(line.find(std::get<const char*>(c.expected)), std::string::npos) << line;
    }
  }
}

// Both spellings of help must print the same text, which is then split at its headings to check
// that every listed option stands in its own group.
TEST(CommandLine, HelpAndVersion) {
  const ProcessResult help = RunSkyward({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  const ProcessResult short_help = RunSkyward({"-h"});
  EXPECT_EQ(short_help.exit_code, 0);
  EXPECT_EQ(short_help.out, help.out);
  // Each option in its group: under its heading, before the next.
  const std::vector<std::pair<const char*, std::vector<const char*>>> groups = {
      {"The show:", {"--headless", "--keys", "--data", "--machine", "--memory", "--time", "--start-at"}},
      {"Outputs:", {"--frame-log", "--dump-frames", "--dump-dir", "--stats"}},
      {"The recorder", {"--record ", "--record-size", "--record-preset", "--record-rate", "--record-from",
                        "--record-to"}},
      {"The window's own", {"--fullscreen", "--window ", "--integer-scale"}},
      {"Help:", {"-h, --help", "--version"}},
  };
  // Gives the offset where group g starts. One past the last group gives the end of the help, so
  // the last group has an upper bound as well.
  auto heading_of = [&](size_t g) {
    return g < groups.size() ? help.out.find(std::string("\n") + groups[g].first) : help.out.size();
  };
  for (size_t g = 0; g < groups.size(); ++g) {
    const size_t heading = heading_of(g), next = heading_of(g + 1);
    // A missing heading ends the test here. When it is the next one that is missing, its npos lets
    // this group's options pass, and the following round stops at this check.
    ASSERT_NE(heading, std::string::npos) << groups[g].first;
    for (const char* option : groups[g].second) {
      // An option counts only at the start of a line, after two spaces, so a mention within a
      // description is not taken for its entry. The trailing space in "--record " and "--window "
      // keeps --record from being found at --record-size.
      const size_t at = help.out.find(std::string("\n  ") + option, heading);
      EXPECT_TRUE(at != std::string::npos && at < next) << option << " is not under " << groups[g].first;
    }
  }
  const ProcessResult version = RunSkyward({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out.rfind("skyward ", 0), 0u);
}

// The script has eight words but gives six keys: @120 and @300 only set the retrace for the keys
// after them. Keys before the first @ arrive at retrace 0.
TEST(KeyScript, NamesCharactersAndArrivalRetraces) {
  std::vector<ScriptedKey> keys;
  std::string error;
  ASSERT_TRUE(ParseKeyScript("y Y @120 space f1 alt+x @300 esc", &keys, &error)) << error;
  // Fatal, because the checks below index up to keys[5].
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0].retrace, 0u);
  EXPECT_EQ(keys[0].character, 'y');
  EXPECT_EQ(keys[0].scan, 0x15);
  EXPECT_EQ(keys[1].character, 'Y');
  EXPECT_EQ(keys[2].retrace, 120u);
  EXPECT_EQ(keys[2].character, ' ');
  // f1 and alt+x have no character, so it is 0 and only the scan code tells them apart.
  EXPECT_EQ(keys[3].character, 0);
  EXPECT_EQ(keys[3].scan, 0x3B);
  EXPECT_EQ(keys[4].character, 0);
  EXPECT_EQ(keys[4].scan, 0x2D);
  EXPECT_EQ(keys[5].retrace, 300u);
  EXPECT_EQ(keys[5].character, 0x1B);
}

// A key later than a day of retraces would keep a headless run going for hours: refused, naming the limit.
TEST(KeyScript, KeyTimesEndAtADayOfRetraces) {
  // The limit is 86400 seconds times 70 retraces a second, which is 6048000. That value itself is
  // still accepted, and 6048001 is the first one refused.
  std::vector<ScriptedKey> keys;
  std::string error;
  EXPECT_TRUE(ParseKeyScript("@6048000 y", &keys, &error)) << error;
  for (const char* script : {"@6048001 y", "@999999999999 y 6"}) {
    // Cleared so that the message of the previous script cannot satisfy the search below.
    error.clear();
    EXPECT_FALSE(ParseKeyScript(script, &keys, &error)) << script;
    EXPECT_NE(error.find("beyond a day of retraces (6048000)"), std::string::npos) << error;
  }
}
