// A four-channel ProTracker "M.K." module as the composer builds it, the writer of its file, and the small
// notation the two songs are written in.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int kModChannels = 4;
constexpr int kModRows = 64;
constexpr int kRowsPerBar = 16;  // a row is a sixteenth note

struct ModSample {
  std::string name;
  std::vector<int8_t> data;  // even length
  int volume = 64;           // 0..64
  int loop_start = 0;        // bytes, even
  int loop_length = 0;       // bytes, even; 0 plays the sample once
};

struct ModCell {
  int period = 0;  // 0: no note
  int sample = 0;  // 1..31, 0: none
  int effect = 0;
  int parameter = 0;
};

using ModPattern = std::array<std::array<ModCell, kModChannels>, kModRows>;  // [row][channel]

struct Module {
  std::string title;
  std::vector<ModSample> samples;  // sample 1 first
  std::vector<ModPattern> patterns;
  std::vector<int> order;  // pattern of each position; the song plays them in this order
};

// The module file: 31 sample headers, 128-entry order table, restart byte 0x7F (ProTracker's rules), "M.K.".
std::vector<uint8_t> WriteModule(const Module& module);

// Notes count semitones from C-1 (0) to B-3 (35), the range of the Amiga period table.
int NotePeriod(int note);

// A chord: root pitch class (C = 0) and the semitones of its third and fifth above the root.
struct Chord {
  int root = 0;
  int third = 4;
  int fifth = 7;
};

// One chord per bar: "Am F C G"; a chord is a root C..B, optional # or b, optional m (minor).
std::vector<Chord> ParseChords(std::string_view text);

// The lowest note at or above `lowest` with the pitch class `pitch_class`.
int NoteAtOrAbove(int pitch_class, int lowest);

// Tracker notation, one token a row from row 0, spaces between tokens, "|" between bars (ignored):
//   "-" or "---"   nothing (the cell stays as it is)
//   "A-2", "C#3"   a note with `sample`; "A-2@05" with sample 5; a note may be followed by an effect: "A-2C20"
//   "A04", "443"   an effect without a note (three hex digits: effect and parameter)
//   "~"            the previous row's effect again (a vibrato or slide that goes on)
//   "^"            note off (volume 0)
// Throws std::invalid_argument on a token it does not know or more than 64 rows.
void WriteNotes(ModPattern& pattern, int channel, int sample, std::string_view text);

// The drum kit of a module: the samples that a drum grid plays.
struct DrumKit {
  int kick = 0;
  int snare = 0;
  int hat = 0;
  int open_hat = 0;
  int crash = 0;  // a crash cymbal over a kick
};

// A drum grid, one character a row, repeated to fill the pattern; spaces and "|" are ignored:
//   k kick, s snare, g ghost snare, r snare roll (retriggered every 3 ticks), h hi-hat, H accented hi-hat,
//   o open hi-hat, c crash, t high tom, m low tom (the kick played higher), 1..9 snare at volume 7 to 63
//   (a crescendo), . or - nothing.
void WriteDrums(ModPattern& pattern, int channel, const DrumKit& kit, std::string_view grid);

// A bass line over one chord a bar, rhythm one character a row, repeated to fill the pattern:
//   1 root, 3 third, 5 fifth, 7 minor seventh, 8 octave, - hold, . note off.
// Roots lie at or above `lowest`.
void WriteBass(ModPattern& pattern, int channel, int sample, std::string_view chords, std::string_view rhythm,
               int lowest);

// Chords played as tracker arpeggios (effect 0xy) on one voice, rhythm one character a row, repeated:
//   x root with third and fifth, y root with fifth and octave, - the arpeggio goes on, . note off.
void WriteArpeggio(ModPattern& pattern, int channel, int sample, std::string_view chords,
                   std::string_view rhythm, int lowest);

// Chords played from chord samples (a minor and a major triad on one root), rhythm one character a row:
//   x chord at the sample's volume, s chord softly (volume 8), < volume slides up, > volume slides down,
//   - hold, . note off.
void WritePads(ModPattern& pattern, int channel, int minor_sample, int major_sample, std::string_view chords,
               std::string_view rhythm, int lowest);

// The notes of channel `from` again on channel `to`, `delay` rows later and at `volume`: the echo of the time's
// four-channel music. Vibrato and portamento go along; other effects stay behind.
void WriteEcho(ModPattern& pattern, int from, int to, int delay, int volume);

// The four channels of both songs: ProTracker sounds channels 1 and 4 left, 2 and 3 right.
enum ModChannel { kDrumChannel = 0, kBassChannel = 1, kHarmonyChannel = 2, kMelodyChannel = 3 };

// The samples of a song's voices and the lowest roots of its bass and chords.
struct Band {
  DrumKit kit;
  int bass = 0;
  int bass_lowest = 0;
  int arpeggio = 0;
  int arpeggio_lowest = 0;
  int minor_pad = 0;
  int major_pad = 0;
  int pad_lowest = 0;
  int echo_delay = 3;  // rows
  int echo_volume = 20;
};

// What the harmony channel plays in a part.
enum class Harmony { kNone, kArpeggio, kPads, kEcho };

// One pattern of a song: four bars over their chords; an empty rhythm or melody leaves its channel silent.
struct Part {
  std::string_view chords;
  std::string_view drums;  // drum grid
  std::string_view bass;   // bass rhythm
  Harmony harmony = Harmony::kNone;
  std::string_view harmony_rhythm;  // of the arpeggio or the pads
  std::string_view melody;          // tracker notation
  int melody_sample = 0;
};

ModPattern ArrangePattern(const Band& band, const Part& part);

// Puts an effect into a cell that has none (speed, tempo, pattern break, position jump).
void SetEffect(ModPattern& pattern, int row, int channel, int effect, int parameter);

constexpr int kA1 = 9, kC2 = 12;  // note numbers

// Figures both songs use: a bass note held for the bar, pads swelling in or struck once, the gated arpeggio.
constexpr std::string_view kHeld = "1---------------";
constexpr std::string_view kSwell = "s<<<<<<<--------";
constexpr std::string_view kChordBar = "x---------------";
constexpr std::string_view kGate = "x-.x-.x-x-.x-.x-";
