// The command line read by the table of host/option_table.h, with the habits of GNU tools: a value as the next
// argument or after "=", long names shortened while they stay unambiguous, "--" ending the options.
#include "host/options.h"

#include <cstdio>

#include "host/option_hosts.h"
#include "host/option_table.h"
#include "host/option_values.h"

namespace {

// One option as given: the option and its value, or why the words are none.
struct GivenOption {
  const OptionSpec* option = nullptr;
  std::string value;
  std::string error;
};

GivenOption LongOption(const std::vector<std::string>& words, size_t* at) {
  const std::string& word = words[*at];
  const size_t equals = word.find('=');
  GivenOption given;
  given.option = FindLongOption(word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2),
                                &given.error);
  if (!given.option) return given;
  const std::string name = std::string("--") + given.option->name;
  if (!given.option->value) {
    if (equals != std::string::npos) given.error = name + " takes no value";
  } else if (equals != std::string::npos) {
    given.value = word.substr(equals + 1);
  } else if (*at + 1 < words.size()) {
    given.value = words[++*at];
  } else {
    given.error = name + " needs a value: " + given.option->value;
  }
  if (!given.error.empty()) given.option = nullptr;
  return given;
}

// The words as options, in their order.
std::vector<GivenOption> Scan(const std::vector<std::string>& words) {
  std::vector<GivenOption> scanned;
  bool options_end = false;
  for (size_t at = 0; at < words.size(); ++at) {
    const std::string& word = words[at];
    if (!options_end && word == "--") {
      options_end = true;
    } else if (!options_end && word.size() > 2 && word.compare(0, 2, "--") == 0) {
      scanned.push_back(LongOption(words, &at));
    } else if (!options_end && word.size() == 2 && word[0] == '-' && FindShortOption(word[1])) {
      scanned.push_back({FindShortOption(word[1]), "", ""});
    } else {
      // The program takes no other arguments.
      scanned.push_back({nullptr, "", "unknown option " + word});
    }
  }
  return scanned;
}

std::vector<std::string> Words(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, int* exit_code) {
  auto fail = [exit_code](const std::string& message) -> std::optional<Options> {
    std::fprintf(stderr, "skyward: %s\n%s", message.c_str(), UsageText().c_str());
    *exit_code = 64;
    return std::nullopt;
  };
  const std::vector<GivenOption> given = Scan(Words(argc, argv));
  Options options;
  for (const GivenOption& one : given) {
    if (!one.option) return fail(one.error);
    switch (one.option->action) {
      case OptionAction::PrintUsage:
        std::fputs(UsageText().c_str(), stdout);
        *exit_code = 0;
        return std::nullopt;
      case OptionAction::PrintVersion:
        std::printf("skyward %s\nCopyright 2026 the Skyward developers, under the MIT License.\n", SKYWARD_VERSION);
        *exit_code = 0;
        return std::nullopt;
      case OptionAction::Set:
        if (const std::string bad = one.option->set(one.value, options); !bad.empty()) return fail(bad);
        break;
    }
  }
  // The host is known once every option is read: --record and --headless may come last.
  const OptionHost host = HostOf(options);
  for (const GivenOption& one : given)
    if (!TakenBy(*one.option, host)) return fail(Refusal(*one.option, host));
  if (const std::string bad = PairProblem(options); !bad.empty()) return fail(bad);
  return options;
}

Options ParseOptionsLeniently(const std::vector<std::string>& words, OptionHost host,
                              std::vector<std::string>* left_out) {
  Options options;
  for (const GivenOption& one : Scan(words)) {
    if (!one.option) {
      left_out->push_back(one.error);
    } else if (!TakenBy(*one.option, host) || !one.option->set) {  // --help and --version print
      left_out->push_back(Refusal(*one.option, host));
    } else {
      Options tried = options;  // a bad value leaves nothing of itself
      const std::string bad = one.option->set(one.value, tried);
      if (bad.empty())
        options = std::move(tried);
      else
        left_out->push_back(bad);
    }
  }
  if (const std::string bad = PairProblem(options); !bad.empty()) {
    left_out->push_back(bad);
    const Options defaults;
    options.dump_frames = defaults.dump_frames;
    options.dump_ranges = defaults.dump_ranges;
    options.dump_dir = defaults.dump_dir;
  }
  return options;
}
