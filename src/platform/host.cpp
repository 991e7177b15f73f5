/*
 * Holds the one pointer to the current host and forwards sound requests to it; with no host set,
 * SoundStart returns false and SoundStop does nothing.
 */
#include "host.h"

#include "program_end.h"
#include "show_step.h"
#include "sound.h"

namespace {
Host* current_host = nullptr;
}

const char* ShowStep = "StartScreen";

void SetHost(Host* host) { current_host = host; }
Host* CurrentHost() { return current_host; }

bool SoundStart(uint32_t mix_rate_hz, SoundMixer mixer) {
  return current_host && current_host->StartSound(mix_rate_hz, mixer);
}

void SoundStop() {
  if (current_host) current_host->StopSound();
}

void EndProgram(int exit_code) { throw ProgramEnd{exit_code}; }
