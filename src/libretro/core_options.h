// The core's settings: its own core options, which the frontend shows in its menu, and the program's options for
// diagnostics that the environment variable SKYWARD_LIBRETRO_OPTIONS carries.
#pragma once
#include <libretro.h>

#include <string>
#include <vector>

#include "host/options.h"

// The start screen's answers, typed at the start as a key script would.
struct Answer {
  const char* value;
  const char* keys;
};
inline constexpr Answer kAnswers[] = {
    {"ask", ""},           {"music, 16 kHz (6)", "y 6"}, {"music, 12 kHz (5)", "y 5"},
    {"music, 10 kHz (4)", "y 4"}, {"music, 8 kHz (3)", "y 3"},  {"music, 6 kHz (2)", "y 2"},
    {"music, 5 kHz (1)", "y 1"},  {"no music", "n"},
};
inline const retro_variable kVariables[] = {
    {"skyward_answers",
     "Start screen answers; ask|music, 16 kHz (6)|music, 12 kHz (5)|music, 10 kHz (4)|music, 8 kHz (3)|"
     "music, 6 kHz (2)|music, 5 kHz (1)|no music"},
    {"skyward_machine", "Machine (at the next reset); 486dx2|386sx|386dx|486sx|486dx|fast|unlimited"},
    {nullptr, nullptr},
};

// The core's options from text, the value of SKYWARD_LIBRETRO_OPTIONS (nullptr: none): the program's options,
// separated by blanks, a part in single or double quotes kept as it stands, blanks and the other quote included
// (--keys 'y 6', --frame-log="my log.txt"). Nothing else is special: no escapes, no variables, no shell. What
// the core leaves out (an option it cannot use, a bad option or value, or all of it when a quote is not
// closed) is said in *left_out, one line each; the rest is used.
Options DiagnosticOptions(const char* text, std::vector<std::string>* left_out);
