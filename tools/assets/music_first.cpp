// skyward.003, the first module: from the dot curve to the third scroll text.
// A minor, 125 BPM (speed 6), sixteenth-note rows. Intro on pads and bell, theme A twice, theme B with pads
// and then with an echo, a breakdown on bell and pads that builds into a lead solo, theme A again, and a
// turnaround that jumps back to theme A.
#include "music.h"
#include "music_mod.h"
#include "music_synth.h"

namespace {

// Spells a song out as text (chord names, drum grids, rhythms and melodies) and lets the rows of
// kParts combine these into patterns of 64 rows. ComposeFirstModule runs each part through
// ArrangePattern, adds speed, tempo and the loop jump as effects, sets the playing order and has
// WriteModule produce the bytes. The enumerators are sample numbers counted from 1, so
// module.samples must list its sounds in this same order; 0 in a cell means no sample.
enum Instrument {
  kKick = 1, kSnare, kHat, kOpenHat, kCrash, kBass, kLead, kSquare, kMinorPad, kMajorPad, kBell,
};
// Melody text can hold only digits, not the enumerator, so an instrument inserted before kLead
// would make the last bar of kLowBell2 play another sound.
static_assert(kLead == 7, "the riser in the breakdown names the lead as @07");

// The lowest notes fold each chord root into the twelve semitones that start there. The echo
// settings aren't given here, so they keep what Band itself provides.
const Band kBand = {
    .kit = {kKick, kSnare, kHat, kOpenHat, kCrash},
    .bass = kBass, .bass_lowest = kA1,
    .arpeggio = kSquare, .arpeggio_lowest = kA1,
    .minor_pad = kMinorPad, .major_pad = kMajorPad, .pad_lowest = kC2,
};

// Chords, four bars a pattern.
constexpr std::string_view kVerse1 = "Am F C G", kVerse2 = "Am F G E";
// A chord without "m" is major. The E that closes kVerse2, kLift2 and kLow2 therefore contains G#,
// and the melodies over E bars use G# where they touch its third. Change a chord and the melody
// above it needs checking too.
constexpr std::string_view kLift1 = "Dm G C F", kLift2 = "Dm E Am E";
constexpr std::string_view kLow1 = "Am Em F C", kLow2 = "Dm Am E E";
constexpr std::string_view kSolo3 = "F G Em Am";

// Drums.
constexpr std::string_view kBeatCrash = "c.h.s.h.k.khs.hH | k.h.s.h.k.khs.hH | k.h.s.h.k.khs.hH | k.h.s.hkk.khs.ho";
// One character is one row. Spaces and bar lines are dropped before playing, so they only help the
// eye; the remaining characters must number a divisor of 64.
constexpr std::string_view kBeatFill = "k.h.s.h.k.khs.hH | k.h.s.h.k.khs.hH | k.h.s.hkk.khs.ho | k.h.s.h.k.s.ssrr";
constexpr std::string_view kBeatOpen = "c.o.s.o.k.kos.o. | k.o.s.o.k.kos.o. | k.o.s.o.k.kos.o. | k.o.s.o.k.kos.gs";
// The closing "tmmm" is the kick sample played 10 and then 5 semitones higher, which serves as
// toms.
constexpr std::string_view kBeatOpenFill = "k.o.s.o.k.kos.o. | k.o.s.o.k.kos.o. | k.o.s.o.k.kos.o. | k.s.k.s.ks.stmmm";
constexpr std::string_view kIntroHats = "................ | ................ | h.h.h.h.h.h.h.h. | h.h.h.h.h.h.hhHH";
// Digits are snare hits at 7 times their value, so the last bar climbs from volume 7 to 63.
constexpr std::string_view kIntroBuild = "k.h.k.h.k.h.k.h. | k.h.k.h.k.h.k.h. | k.h.k.h.k.h.k.h. | k.1.2.3.4.5.6789";
constexpr std::string_view kLowBeat = "c.......h....... | k.......h....... | k.......h....... | k.......h...h.h.";
// The hits get twice as dense in the third bar, then the snare plays on all 16 rows of the last
// one, from volume 14 to 63.
constexpr std::string_view kLowBuild = "k...s...k...s... | k...s...k...s... | k.s.k.s.k.s.k.s. | 2233445566778899";
constexpr std::string_view kSoloBeat = "c.h.s.hkk.khs.hH | k.h.s.hkk.khs.ho | k.h.s.hkk.khs.hH | k.h.s.h.kgs.ssrr";
constexpr std::string_view kEndBeat = "c.h.s.h.k.khs.hH | k.h.s.h.k.khs.hH | k.h.s.h.k.khs.ho | k.s.k.s.ks.srrrr";

// Bass rhythms.
constexpr std::string_view kDrive = "1-.1-.8-1-.1-58-";
// Sixteen characters cover one bar and repeat for all four, while the chord under them changes
// with the bar.
constexpr std::string_view kOctaves = "1-8-1-8-1-8-1-8-";
constexpr std::string_view kHeldFifth = "1-------5-------";

// Harmony rhythms.
constexpr std::string_view kGateHigh = "y-.y-.y-y-.y-.y-";
// "s" starts at volume 8 and each "<" adds 1 on five of the row's six ticks, so seven of them
// reach 8 + 35 = 43. The seven ">" at the end take 35 away again.
constexpr std::string_view kSwellThenFade = "s<<<<<<<-------- | s<<<<<<<-------- | x--------------- | x-------->>>>>>>";

// Melodies, one pattern each.
constexpr std::string_view kIntroBell1 =
    "E-3 - - - D-3 - C-3 - - - D-3 - E-3 - - - | F-3 - - - - - E-3 - C-3 - - - - - - - | "
    "G-2 - - - C-3 - E-3 - - - G-3 - - - - - | F-3 - E-3 - D-3 - - - - - - - B-2 - - -";
constexpr std::string_view kIntroBell2 =
    "C-3 - - - B-2 - A-2 - - - B-2 - C-3 - - - | A-2 - - - - - C-3 - F-3 - - - - - E-3 - | "
    "D-3 - - - B-2 - G-2 - - - B-2 - D-3 - - - | E-3 - - - - - - - G#2 - - - B-2 - - -";
constexpr std::string_view kThemeA1 =
    "E-3 - - - D-3 - C-3 - - - D-3 - E-3 - - - | F-3 - 442 ~ ~ ~ E-3 - C-3 - - - - - A-2 - | "
    "G-2 - - - C-3 - E-3 - - - G-3 - 442 ~ ~ ~ | F-3 - E-3 - D-3 - 442 ~ ~ ~ ~ ~ B-2 - - -";
// Vibrato such as 443 lasts only for the row that carries it, hence the run of "~" that repeats
// it. "^" then cuts the note.
constexpr std::string_view kThemeA2 =
    "C-3 - - - B-2 - A-2 - - - B-2 - C-3 - - - | A-2 - - - - - C-3 - F-3 - 442 ~ ~ ~ E-3 - | "
    "D-3 - - - B-2 - G-2 - - - B-2 - D-3 - - - | E-3 - 443 ~ ~ ~ ~ ~ ~ ~ ^ - G#2 - B-2 -";
constexpr std::string_view kThemeA3 =
    "E-3 - - E-3 D-3 - C-3 - - C-3 D-3 - E-3 - A-3 - | G-3 - F-3 - 442 ~ E-3 - C-3 - - - A-2 - C-3 - | "
    "G-2 - - G-2 C-3 - E-3 - - E-3 G-3 - 442 ~ A-3 G-3 | F-3 - E-3 - D-3 - 442 ~ ~ ~ B-2 - G-2 - B-2 -";
// A02 takes 2 off the volume on five ticks a row, so its three rows fade the note by 30 before "^"
// silences it.
constexpr std::string_view kThemeA4 =
    "C-3 - - C-3 B-2 - A-2 - - A-2 B-2 - C-3 - E-3 - | F-3 - - - E-3 - C-3 - A-2 - C-3 - F-3 - A-3 - | "
    "G-3 - - - F-3 - D-3 - B-2 - D-3 - G-3 - F-3 - | E-3 - 443 ~ ~ ~ ~ ~ ~ ~ ~ ~ A02 ~ ~ ^";
constexpr std::string_view kThemeB1 =
    "A-2 - - D-3 - - F-3 - - - - - E-3 - D-3 - | D-3 - 442 ~ ~ ~ ~ ~ B-2 - - - G-2 - - - | "
    "G-2 - - C-3 - - E-3 - - - - - D-3 - C-3 - | C-3 - 442 ~ ~ ~ ~ ~ A-2 - - - C-3 - - -";
// The closing 202 lets the pitch sag: 2 period units on five ticks for four rows add 40, which
// takes B-2 from 226 to 266, almost down to G#2 at 269.
constexpr std::string_view kThemeB2 =
    "D-3 - - F-3 - - A-3 - 442 ~ ~ ~ G-3 - F-3 - | E-3 - - - B-2 - G#2 - B-2 - E-3 - G#3 - E-3 - | "
    "C-3 - 442 ~ ~ ~ ~ ~ B-2 - - - A-2 - - - | B-2 - 443 ~ ~ ~ ~ ~ ~ ~ 202 ~ ~ ~ ^ -";
constexpr std::string_view kLowBell1 =
    "A-2 - - C-3 - - E-3 - - - - - D-3 - C-3 - | B-2 - - - - - G-2 - - - - - E-2 - - - | "
    "A-2 - - C-3 - - F-3 - - - - - E-3 - C-3 - | G-2 - - - - - E-2 - - - G-2 - C-3 - - -";
// The last bar is the riser. Effect 103 lowers the period by 3 on five ticks a row for 14 rows,
// 210 in all, so E-2 climbs from 339 to 129, just short of A-3 at 127, and leads into the solo.
constexpr std::string_view kLowBell2 =
    "D-3 - - F-3 - - A-3 - - - - - G-3 - F-3 - | E-3 - - - - - C-3 - - - - - A-2 - - - | "
    "B-2 - - G#2 - - E-2 - - - B-2 - - - E-3 - | E-2@07 - 103 ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~";
constexpr std::string_view kSolo1 =
    "A-2 - - - E-3 - A-3 - 442 ~ ~ ~ G-3 - E-3 - | F-3 - - - 442 ~ C-3 - A-2 - C-3 - F-3 - G-3 - | "
    "E-3 - - - 442 ~ D-3 - C-3 - D-3 - E-3 - G-3 - | D-3 - - - 442 ~ ~ ~ B-2 - G-2 - A-2 - B-2 -";
// "E-3305" is a note and an effect in one token: the lead glides from B-2 to E-3 instead of
// striking again. The period has to fall from 226 to 170 at 25 a row, so the glide arrives in the
// third of its four rows.
constexpr std::string_view kSolo2 =
    "C-3 E-3 A-3 E-3 C-3 E-3 A-3 E-3 C-3 E-3 A-3 E-3 B-3 - A-3 - | "
    "A-3 F-3 C-3 F-3 A-3 F-3 C-3 F-3 A-3 - 442 ~ G-3 - F-3 - | "
    "G-3 D-3 B-2 D-3 G-3 D-3 B-2 D-3 G-3 - 442 ~ F-3 - D-3 - | E-3 - 443 ~ ~ ~ ~ ~ B-2 - - - E-3305 ~ ~ ~";
constexpr std::string_view kSolo3Melody =
    "C-3 - - A-2 - - C-3 - F-3 - - - E-3 - C-3 - | D-3 - - B-2 - - D-3 - G-3 - - - F-3 - D-3 - | "
    "E-3 - - B-2 - - E-3 - G-3 - - - B-3 - G-3 - | A-3 - 442 ~ ~ ~ ~ ~ ~ ~ 201 ~ ~ ~ ^ -";
constexpr std::string_view kSolo4 =
    "D-3 F-3 A-3 F-3 D-3 F-3 A-3 F-3 D-3 - 442 ~ E-3 - F-3 - | "
    "E-3 G#2 B-2 E-3 G#3 E-3 B-2 G#2 E-3 - 442 ~ D-3 - B-2 - | "
    "C-3 - - - E-3 - - - A-3 - 442 ~ ~ ~ G-3 - | G#3 - 443 ~ ~ ~ ~ ~ ~ ~ ~ ~ E-3 - B-2 -";
constexpr std::string_view kTurnaround =
    "F-3 - - - E-3 - D-3 - - - A-2 - - - D-3 - | E-3 - 442 ~ ~ ~ ~ ~ B-2 - - - G#2 - - - | "
    "A-2 - - - C-3 - E-3 - A-3 - 442 ~ ~ ~ ~ ~ | B-3 - 443 ~ ~ ~ ~ ~ G#3 - - - E-3 - B-2 -";

using enum Harmony;

// The song's patterns in the order they first play.
const Part kParts[] = {
    {kVerse1, kIntroHats, "", kPads, kSwell, kIntroBell1, kBell},                  // 0 intro
    {kVerse2, kIntroBuild, kHeld, kPads, kSwell, kIntroBell2, kBell},              // 1
    {kVerse1, kBeatCrash, kDrive, kArpeggio, kGate, kThemeA1, kLead},             // 2 theme A
    {kVerse2, kBeatFill, kDrive, kArpeggio, kGate, kThemeA2, kLead},              // 3
    {kVerse1, kBeatCrash, kOctaves, kArpeggio, kGateHigh, kThemeA3, kLead},       // 4
    {kVerse2, kBeatFill, kOctaves, kArpeggio, kGateHigh, kThemeA4, kLead},        // 5
    {kLift1, kBeatOpen, kDrive, kPads, kChordBar, kThemeB1, kLead},               // 6 theme B
    {kLift2, kBeatOpenFill, kDrive, kPads, kChordBar, kThemeB2, kLead},           // 7
    {kLift1, kBeatOpen, kOctaves, kEcho, "", kThemeB1, kLead},                    // 8
    {kLift2, kBeatOpenFill, kOctaves, kEcho, "", kThemeB2, kLead},                // 9
    {kLow1, kLowBeat, kHeld, kPads, kSwell, kLowBell1, kBell},                    // 10 breakdown
    {kLow2, kLowBuild, kHeldFifth, kPads, kSwellThenFade, kLowBell2, kBell},      // 11
    {kVerse1, kSoloBeat, kDrive, kArpeggio, kGate, kSolo1, kLead},                // 12 solo
    {kVerse2, kBeatFill, kDrive, kArpeggio, kGate, kSolo2, kLead},                // 13
    {kSolo3, kSoloBeat, kOctaves, kArpeggio, kGateHigh, kSolo3Melody, kLead},     // 14
    {kLift2, kBeatOpenFill, kOctaves, kArpeggio, kGateHigh, kSolo4, kLead},       // 15
    {kVerse1, kBeatOpen, kOctaves, kPads, kChordBar, kThemeA1, kLead},            // 16 theme A again
    {kVerse2, kBeatOpenFill, kOctaves, kPads, kChordBar, kThemeA2, kLead},        // 17
    {kLift2, kEndBeat, kDrive, kPads, kChordBar, kTurnaround, kLead},             // 18 turnaround
};
// kThemeAPosition is an index into module.order, while the other two are indices into kParts.
// Inserting a part or changing the start of the order means adjusting them.
constexpr int kThemeAPosition = 2, kThemeBEcho = 8, kTurnaroundPattern = 18;

}  // namespace

// Throws std::invalid_argument when a piece of notation or the finished module breaks a rule of
// the writer, so a typing mistake in the strings above shows up as soon as the module is composed.
std::vector<uint8_t> ComposeFirstModule() {
  Module module;
  module.title = "skyward - part one";
  // ChordPad(true) lands in slot 9, kMinorPad, and ChordPad(false) in slot 10, kMajorPad. Swapping
  // them would turn every pad chord into the wrong kind.
  module.samples = {KickDrum(),   SnareDrum(),   ClosedHat(),     OpenHat(),        CrashCymbal(), PluckBass(),
                    PulseLead(),  SquareVoice(), ChordPad(true),  ChordPad(false),  Bell()};
  for (const Part& part : kParts) module.patterns.push_back(ArrangePattern(kBand, part));
  // Command F sets the speed for parameters below 32 and the tempo from there on, so the two
  // settings need two cells. Both are free in row 0, because the intro's drums start with a rest
  // and it has no bass; SetEffect throws on a cell that has an effect.
  SetEffect(module.patterns[0], 0, kDrumChannel, 0xF, 6);     // speed: 6 ticks a row
  SetEffect(module.patterns[0], 0, kBassChannel, 0xF, 125);   // tempo: 125 BPM
  // Row 63 is the last one, so the turnaround plays in full before the jump. The bass cell is free
  // there because kDrive ends in "-"; a rhythm ending in "." would put a volume command in it.
  SetEffect(module.patterns[kTurnaroundPattern], 63, kBassChannel, 0xB, kThemeAPosition);  // loop to theme A

  // Theme A returns after the solo, first over pads, then as its second time; theme B with its echo leads
  // into the turnaround.
  module.order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 4, 5, kThemeBEcho,
                  kTurnaroundPattern};
  return WriteModule(module);
}
