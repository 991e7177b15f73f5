// Ending the program from anywhere: the host's main catches ProgramEnd, stops the music, closes its outputs
// and exits with the code.
#pragma once

struct ProgramEnd {
  int exit_code;
};

[[noreturn]] void EndProgram(int exit_code);
