// skyward.004, the second module: the closing flashing animation.
// C major, 100 BPM (speed 6), sixteenth-note rows: a slow finale. Bells with an echo over swelling pads, a
// lyrical theme in half time, the theme higher over arpeggios, a bridge that climbs with an echo, and the
// theme over pads to a last held chord; the song then starts again on the bells.
#include "music.h"
#include "music_mod.h"
#include "music_synth.h"

namespace {

enum Instrument {
  kKick = 1, kSnare, kHat, kOpenHat, kCrash, kBass, kLead, kSquare, kMinorPad, kMajorPad, kBell,
};

const Band kBand = {
    .kit = {kKick, kSnare, kHat, kOpenHat, kCrash},
    .bass = kBass, .bass_lowest = kA1,
    .arpeggio = kSquare, .arpeggio_lowest = kA1,
    .minor_pad = kMinorPad, .major_pad = kMajorPad, .pad_lowest = kC2,
    .echo_delay = 3, .echo_volume = 18,
};

// Chords, four bars a pattern.
constexpr std::string_view kHome1 = "C G Am F", kHome2 = "Dm G C C";
constexpr std::string_view kClimb = "Am Em F G", kLanding = "F G C C";

// Drums.
constexpr std::string_view kDawnBeat = "k.......o....... | k.......o....... | k.......o....... | k...k...t.t.m.mm";
constexpr std::string_view kHalfTime = "k.h.h.h.s.h.h.h. | k.h.h.h.s.h.h.hk | k.h.h.h.s.h.h.h. | k.h.h.h.s.h.gsgs";
constexpr std::string_view kFullBeat = "c.h.s.h.k.hks.h. | k.h.s.h.k.hks.h. | k.h.s.h.k.hks.ho | k.h.s.h.k.s.ssrr";
constexpr std::string_view kClimbBeat = "k.......h....... | k.......h....... | k...k...k...k... | k.t.t.m.m.1.3579";
constexpr std::string_view kFinalBeat = "c.h.s.h.k.hks.h. | k.h.s.h.k.hks.ho | k.h.s.h.k.hks.h. | k.h.s.h.kss.srrr";
constexpr std::string_view kLastBeat = "k.h.s.h.k.hks.h. | k.h.s.h.k.s.ssrr | c............... | ................";

// Bass rhythms.
constexpr std::string_view kSlow = "1-------1---5---";
constexpr std::string_view kEights = "1-.-1-.-5-.-8-.-";
constexpr std::string_view kLastBass = "1-.-1-.-5-.-8-.- | 1-.-1-.-5-.-8-.- | 1--------------- | 1-------........";

// Harmony rhythms.
constexpr std::string_view kLastChords = "x--------------- | x--------------- | x--------------- | x-->>>>>>>>>>>>>";

// Melodies, one pattern each.
constexpr std::string_view kBells1 =
    "C-3 - - - G-2 - - - E-3 - - - G-2 - - - | B-2 - - - G-2 - - - D-3 - - - G-2 - - - | "
    "C-3 - - - A-2 - - - E-3 - - - A-2 - - - | C-3 - - - A-2 - - - F-3 - - - A-2 - - -";
constexpr std::string_view kBells2 =
    "D-3 - - - A-2 - - - F-3 - - - A-2 - - - | D-3 - - - B-2 - - - G-3 - - - B-2 - - - | "
    "E-3 - - - C-3 - - - G-3 - - - C-3 - - - | E-3 - - - D-3 - - - C-3 - - - G-2 - - -";
constexpr std::string_view kTheme1 =
    "C-3 - - - - - D-3 - E-3 - - - G-3 - - - | G-3 - 432 ~ ~ ~ F-3 - E-3 - - - D-3 - - - | "
    "E-3 - - - - - D-3 - C-3 - - - E-3 - - - | A-2 - 432 ~ ~ ~ ~ ~ ~ ~ ~ ~ C-3 - - -";
constexpr std::string_view kTheme2 =
    "D-3 - - - - - E-3 - F-3 - - - A-3 - - - | G-3 - 432 ~ ~ ~ F-3 - D-3 - - - B-2 - - - | "
    "C-3 - 432 ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ | ~ ~ ~ ~ ~ ~ ~ ~ A02 ~ ~ ~ ~ ~ ^ -";
constexpr std::string_view kThemeHigh1 =
    "G-2 - C-3 - E-3 - G-3 - - - A-3 - G-3 - E-3 - | D-3 - - - 432 ~ B-2 - D-3 - G-3 - - - F-3 - | "
    "E-3 - - - C-3 - E-3 - A-3 - - - G-3 - E-3 - | F-3 - 432 ~ ~ ~ ~ ~ E-3 - C-3 - A-2 - C-3 -";
constexpr std::string_view kThemeHigh2 =
    "D-3 - F-3 - A-3 - - - 432 ~ ~ ~ G-3 - F-3 - | G-3 - - - F-3 - D-3 - B-2 - D-3 - G-3 - B-3 - | "
    "C-3 - - - E-3 - G-3 - A-3 - - - G-3 - - - | E-3 - 432 ~ ~ ~ ~ ~ D-3 - - - C-3 - - -";
constexpr std::string_view kClimbMelody =
    "E-3 - - - 432 ~ ~ ~ D-3 - C-3 - B-2 - C-3 - | B-2 - - - 432 ~ ~ ~ G-2 - - - E-2 - - - | "
    "A-2 - - - C-3 - - - F-3 - - - A-3 - - - | G-3 - 432 ~ ~ ~ ~ ~ B-2 - D-3 - G-3 - B-3 -";
constexpr std::string_view kLastMelody =
    "A-3 - - - G-3 - F-3 - - - E-3 - F-3 - A-3 - | G-3 - - - 432 ~ ~ ~ D-3 - - - B-2 - D-3 - | "
    "C-3 - 432 ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ | ~ ~ ~ ~ A01 ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ^";

using enum Harmony;

// The song's patterns, each played once, in order.
const Part kParts[] = {
    {kHome1, "", "", kPads, kSwell, kBells1, kBell},                               // bells and pads
    {kHome2, kDawnBeat, kHeld, kPads, kSwell, kBells2, kBell},                      //
    {kHome1, kHalfTime, kSlow, kPads, kChordBar, kTheme1, kLead},                  // theme in half time
    {kHome2, kHalfTime, kSlow, kPads, kChordBar, kTheme2, kLead},                  //
    {kHome1, kFullBeat, kEights, kArpeggio, kGate, kThemeHigh1, kLead},            // theme higher
    {kHome2, kFullBeat, kEights, kArpeggio, kGate, kThemeHigh2, kLead},            //
    {kClimb, kClimbBeat, kSlow, kEcho, "", kClimbMelody, kLead},                   // bridge with an echo
    {kHome1, kFinalBeat, kEights, kPads, kChordBar, kThemeHigh1, kLead},           // theme over pads
    {kLanding, kLastBeat, kLastBass, kPads, kLastChords, kLastMelody, kLead},      // last chord
};

}  // namespace

std::vector<uint8_t> ComposeSecondModule() {
  Module module;
  module.title = "skyward - finale";
  module.samples = {KickDrum(),   SnareDrum(),   ClosedHat(),     OpenHat(),        CrashCymbal(), PluckBass(),
                    ChorusLead(), SquareVoice(), ChordPad(true),  ChordPad(false),  Bell()};
  for (const Part& part : kParts) module.patterns.push_back(ArrangePattern(kBand, part));
  // Before the bass comes in, its channel answers the bells from the other side.
  WriteEcho(module.patterns[0], kMelodyChannel, kBassChannel, kBand.echo_delay, kBand.echo_volume);
  SetEffect(module.patterns[0], 0, kDrumChannel, 0xF, 6);    // speed: 6 ticks a row
  SetEffect(module.patterns[0], 0, kBassChannel, 0xF, 100);  // tempo: 100 BPM
  for (int pattern = 0; pattern < static_cast<int>(module.patterns.size()); ++pattern)
    module.order.push_back(pattern);
  return WriteModule(module);
}
