/*
 * Sets the globals of the platform, display, music and sequencer code one after another, because
 * they outlive a run and the next run in the same process would otherwise start with what the last
 * one left.
 */
#include "sequencer/machine_reset.h"

#include <algorithm>
#include <iterator>

#include "data/records.h"
#include "display/console.h"
#include "display/frame_record.h"
#include "display/palette.h"
#include "display/vga.h"
#include "effects/effects.h"
#include "music/music.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/show_step.h"
#include "sequencer/demo.h"

void ResetMachine(const MachineSetup& setup) {
  MusicReset();
  ResetClock();
  SetRetraceHandler(DisplayRetrace);
  if (setup.dos_prompt)
    ShowDosPrompt();
  else
    ResetVga();
  ConsoleResetMirror();
  ShownFrame = FrameRecord{};
  ResetKeyboard();
  ResetMemory(setup.free_memory_kb);
  Machine = FindMachine(setup.machine);
  SetFixedTimeOfDay(setup.time);
  SetDataFolder(setup.data_folder);
  CloseAllFiles();
  // Both palettes go to zero together, so that no colours and no target of an earlier run carry
  // over into this one.
  CurrentPalette.fill(0);
  TargetPalette.fill(0);
  MusicAnswer = SpeedAnswer = 0;
  MixRate = MusicStatus = 0;
  MusicFileName.clear();
  ScrollText.clear();
  ShowStep = "StartScreen";
  std::fill(std::begin(LoadBuffer), std::end(LoadBuffer), uint8_t{0});
  ResetEffects();
}
