/*
 * Finds the host that a set of options asks for, tests whether that host takes an option, and
 * words the refusal when it does not. The parser calls HostOf once the options are read, then
 * TakenBy for each option given, and Refusal for one that fails. The answers come from the host
 * bits and page name in the option's table row.
 */
#include "host/option_hosts.h"

#include <vector>

namespace {

unsigned Bit(OptionHost host) { return static_cast<unsigned>(host); }

// The hosts that take an option, as a message names them: "the window and the headless run".
std::string OwnersOf(const OptionSpec& option) {
  static const std::pair<OptionHost, const char*> kNames[] = {{OptionHost::Window, "the window"},
                                                              {OptionHost::Headless, "the headless run"},
                                                              {OptionHost::Recorder, "the recorder"},
                                                              {OptionHost::Core, "the libretro core"}};
  std::vector<std::string> owners;
  for (const auto& [host, name] : kNames)
    if (option.hosts & Bit(host)) owners.push_back(name);
  if (option.page) owners.push_back("the page");
  std::string text;
  // Three owners read "the window, the headless run and the recorder"; two are joined by "and"
  // alone.
  for (size_t i = 0; i < owners.size(); ++i)
    text += (i == 0 ? "" : i + 1 == owners.size() ? " and " : ", ") + owners[i];
  return text;
}

}  // namespace

OptionHost HostOf(const Options& options) {
  // --record is looked at first, so --headless beside it still means the recorder.
  if (!options.record.empty()) return OptionHost::Recorder;
  return options.headless ? OptionHost::Headless : OptionHost::Window;
}

bool TakenBy(const OptionSpec& option, OptionHost host) { return (option.hosts & Bit(host)) != 0; }

std::string Refusal(const OptionSpec& option, OptionHost host) {
  const std::string head = std::string("--") + option.name + " is an option of " + OwnersOf(option);
  const unsigned window = Bit(OptionHost::Window), headless = Bit(OptionHost::Headless);
  if (host == OptionHost::Core) return head + ", not of the libretro core";
  if (option.hosts == Bit(OptionHost::Recorder)) return head + "; it goes with --record";
  const char* runner = host == OptionHost::Recorder ? "--record" : "--headless";
  if (option.hosts == window) return head + "; " + runner + " runs without one";
  // The equality holds for options of exactly these two hosts, such as --start-at; one that the
  // core takes as well gets the general ending below.
  if (host == OptionHost::Recorder && option.hosts == (window | headless))
    return head + "; --record has --record-from for that";
  return head + "; " + runner + " cannot use it";
}
