// The command line's options as one table: each option's name, its value, its help text and group in the usage,
// which hosts take it and the page's name for it. The parser, the usage, the hosts' checks and the page's
// parameters are all read from it.
#pragma once
#include <string>
#include <vector>

#include "host/options.h"

// The usage's groups, in the usage's order.
enum class OptionGroup { Show, Outputs, Recorder, Window, Help };

// What giving the option does: set what its value says, or print the usage or the version and end.
enum class OptionAction { Set, PrintUsage, PrintVersion };

struct OptionSpec {
  const char* name;    // the long name, without its dashes
  char letter;         // the short name (-h), or 0
  const char* value;   // the value's name in the usage (WxH), or nullptr for an option without a value
  OptionGroup group;
  unsigned hosts;      // OptionHost bits
  const char* page;    // the page's parameter for it, or nullptr
  // Sets the value (an option without a value gets an empty one) into the options: "" or the message for a bad
  // value. The options are the caller's copy: a bad value may leave a field half set.
  std::string (*set)(const std::string& value, Options& options);
  std::string help;    // the usage's lines, '\n' between them
  OptionAction action = OptionAction::Set;
};

const std::vector<OptionSpec>& OptionTable();

// The option that a long name as given names: the option of that exact name, else the only one whose name
// starts with it. nullptr with the message (unknown or ambiguous) in *error.
const OptionSpec* FindLongOption(const std::string& given, std::string* error);
const OptionSpec* FindShortOption(char letter);

// The option that the page's parameter name stands for, or nullptr; and the page's names, for messages
// ("a, b and c").
const OptionSpec* FindPageParameter(const std::string& name);
std::string PageParameterNames();
