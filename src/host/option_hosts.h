// Which host takes which option, and what a host says of one it cannot use.
#pragma once
#include <string>

#include "host/option_table.h"

bool TakenBy(const OptionSpec& option, OptionHost host);
// Why host does not take the option: whose option it is, and why host cannot use it.
std::string Refusal(const OptionSpec& option, OptionHost host);
