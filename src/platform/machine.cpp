#include "machine.h"

namespace {

// Costs in nanoseconds. 486dx2 is calibrated on the show itself: a dot-curve page draw (3,600 map-mask writes
// and 3,600 byte writes), a scroller frame and a full-screen clear each fit in one 14.3 ms retrace period; the
// 1,101 sine-wobble frames (37 MB of block copies) take about 9 s; a shade bob of ~280 pixels costs ~0.3 ms, so
// the 17,841 stamps of the second variant take about 5 s; the plasma's ~420,000 pixel calls take about 2 s.
// The other profiles scale the same table: a 386sx is four times slower, a Pentium-class machine four times
// faster.
constexpr MachineProfile kProfiles[] = {
    // name        read  write  move  fill  port   pixel call
    {"386sx", 2400, 1600, 1000, 560, 4000, 16000},
    {"386dx", 1500, 1000, 625, 350, 2500, 10000},
    {"486sx", 960, 640, 400, 224, 1600, 6400},
    {"486dx", 780, 520, 325, 182, 1300, 5200},
    {"486dx2", 600, 400, 250, 140, 1000, 4000},
    {"fast", 150, 100, 62, 35, 250, 1000},
    {"unlimited", 0, 0, 0, 0, 0, 0},
};

}  // namespace

const MachineProfile* Machine = &kProfiles[4];

const MachineProfile* FindMachine(const std::string& name) {
  for (const MachineProfile& profile : kProfiles)
    if (name == profile.name) return &profile;
  return nullptr;
}

std::string MachineNames() {
  std::string names;
  for (const MachineProfile& profile : kProfiles) {
    if (!names.empty()) names += ", ";
    names += profile.name;
  }
  return names;
}
