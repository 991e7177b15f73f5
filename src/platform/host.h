// What the platform layer asks of the host that runs it: the window host or the headless host.
//
// The show's code never sees this interface; it calls the platform's procedures (clock, keyboard, memory,
// files, sound), and the platform calls the host.
#pragma once
#include <cstdint>

#include "sound.h"

class Host {
 public:
  virtual ~Host() = default;
  // Retrace r: show the display state of this moment, deliver the keys that arrive now, keep real time.
  virtual void OnRetrace(uint64_t retrace) = 0;
  // ReadKeyCode found the buffer empty: false when no key can ever arrive (a headless run out of keys).
  virtual bool KeysCanArrive() = 0;
  virtual bool StartSound(uint32_t mix_rate_hz, SoundMixer mixer) = 0;
  virtual void StopSound() = 0;
};

void SetHost(Host* host);
Host* CurrentHost();
