// What the platform layer and the display ask of the host that runs the show: the window, the headless run, the
// recorder, the web page or the libretro core (host/headless_host.h is the one that all of them build on).
//
// The show's code never sees this interface; it calls the platform's procedures (clock, keyboard, memory,
// files, sound) and the display's, and they call the host.
#pragma once
#include <cstdint>
#include <string>

#include "sound.h"

struct FrameRecord;

class Host {
 public:
  virtual ~Host() = default;
  // Retrace r: what the monitor shows now (recorded by the display), the keys that arrive now, real time.
  virtual void OnRetrace(const FrameRecord& frame) = 0;
  // Whether anyone will see the picture of this retrace, the show being in step: a retrace that nobody sees
  // (a run before the point it is seen from) is handed on without its picture.
  virtual bool SeesPicture(uint64_t /*retrace*/, const char* /*step*/) const { return true; }
  // ReadKeyCode found the buffer empty: lets time pass until a key can be read (at least to the next retrace),
  // or ends the program when no key can ever come.
  virtual void WaitForKey() = 0;
  // The console's cursor left a row of text: the host may mirror it (the terminal's standard output).
  virtual void ConsoleLine(const std::string& line) = 0;
  virtual bool StartSound(uint32_t mix_rate_hz, SoundMixer mixer) = 0;
  virtual void StopSound() = 0;
};

void SetHost(Host* host);
Host* CurrentHost();
