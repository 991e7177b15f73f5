// The ProTracker module writer and the notation of the songs.
#include "music_mod.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

// ProTracker's periods at finetune 0, C-1 to B-3.
constexpr std::array<int, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // octave 1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // octave 2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // octave 3
};
// Index 24 also leaves room for the highest tom, 24 + 10 = 34, within the 36 periods.
constexpr int kDrumNote = 24;  // C-3: the drums are made to sound right there

// Effects of the ProTracker command set.
constexpr int kArpeggio = 0x0;
constexpr int kTonePortamento = 0x3;
constexpr int kVibrato = 0x4;
constexpr int kVolumeSlide = 0xA;
constexpr int kSetVolume = 0xC;
constexpr int kExtended = 0xE;
constexpr int kRetrigger = 0x90;  // extended command E9x

// Passes on the offending text, so the message points to the string that has to be corrected.
[[noreturn]] void Fail(std::string_view what, std::string_view text) {
  throw std::invalid_argument(std::string(what) + ": \"" + std::string(text) + "\"");
}

// Module files store words with the high byte first, whatever the machine's own order: 0x1234
// becomes 0x12, 0x34.
void PutWord(std::vector<uint8_t>& out, size_t offset, int value) {
  out[offset] = static_cast<uint8_t>(value >> 8);
  out[offset + 1] = static_cast<uint8_t>(value);
}

// Cuts text longer than the field and adds no terminator. Shorter text relies on the buffer being
// filled with zeros already.
void PutText(std::vector<uint8_t>& out, size_t offset, const std::string& text, size_t size) {
  std::copy_n(text.begin(), std::min(text.size(), size), out.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The position in kLetters is the semitone above C, with a space standing in for each sharp: D is
// 2, F is 5, B is 11. A space passed as the letter would be found at 1, so it is refused
// separately.
int PitchClass(char letter) {
  static constexpr std::string_view kLetters = "C D EF G A B";
  const size_t index = kLetters.find(letter);
  return index == std::string_view::npos || letter == ' ' ? -1 : static_cast<int>(index);
}

// "C-1".."B-3" to a note number, -1 when the text is no note.
int ParseNote(std::string_view text) {
  if (text.size() != 3 || text[2] < '1' || text[2] > '3') return -1;
  int pitch_class = PitchClass(text[0]);
  if (pitch_class < 0 || (text[1] != '-' && text[1] != '#')) return -1;
  if (text[1] == '#') ++pitch_class;
  const int note = pitch_class + 12 * (text[2] - '1');
  // A sharp may carry over into the next octave, as B#1 gives 12, the same as C-2. B#3 would give
  // 36, one past the period table, and is refused.
  return note < 36 ? note : -1;
}

// Only capital letters count as hex digits, so "a04" is no effect.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "A04" to effect 0xA, parameter 0x04; false when the text is no effect.
bool ParseEffect(std::string_view text, ModCell& cell) {
  if (text.size() != 3) return false;
  const int e = HexDigit(text[0]), x = HexDigit(text[1]), y = HexDigit(text[2]);
  if (e < 0 || x < 0 || y < 0) return false;
  cell.effect = e;
  cell.parameter = x << 4 | y;
  return true;
}

// The characters of a rhythm or grid without spaces and bar lines, checked to fill a pattern when repeated.
std::string RowCharacters(std::string_view text) {
  std::string rows;
  for (char c : text)
    if (c != ' ' && c != '|') rows += c;
  // The empty test has to come first, since the remainder by a size of 0 is undefined. Lengths
  // such as 16, 32 and 64 pass; 48 does not.
  if (rows.empty() || kModRows % rows.size() != 0) Fail("a rhythm must repeat to fill the 64 rows of a pattern", text);
  return rows;
}

std::vector<Chord> BarChords(std::string_view chords) {
  std::vector<Chord> bars = ParseChords(chords);
  if (bars.size() != kModRows / kRowsPerBar) Fail("a pattern needs one chord for each of its four bars", chords);
  return bars;
}

// The range check guards the table lookup for the writers below, which add intervals to a root
// without checking the sum.
ModCell Note(int note, int sample) {
  if (note < 0 || note >= static_cast<int>(kPeriods.size())) throw std::invalid_argument("note out of range");
  return ModCell{kPeriods[note], sample, 0, 0};
}

// With neither period nor sample, the cell acts on the note that is already sounding.
ModCell Effect(int effect, int parameter) { return ModCell{0, 0, effect, parameter}; }

}  // namespace

int NotePeriod(int note) { return Note(note, 0).period; }

// Gives the note of this pitch class within lowest to lowest + 11. The second + 12 is needed
// because % keeps the sign in C++: for pitch class 4 and lowest 9, -5 becomes 7 and the result is
// 16.
int NoteAtOrAbove(int pitch_class, int lowest) { return lowest + ((pitch_class - lowest) % 12 + 12) % 12; }

// Reads a root letter, then an optional "#" or "b", then an optional "m". Only root and, for
// minor, third are set; the other intervals stay as Chord initialises them. Empty text gives an
// empty list, which BarChords rejects.
std::vector<Chord> ParseChords(std::string_view text) {
  std::vector<Chord> chords;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '|') {
      ++i;
      continue;
    }
    const size_t start = i;
    Chord chord;
    chord.root = PitchClass(text[i++]);
    if (chord.root < 0) Fail("unknown chord", text.substr(start));
    if (i < text.size() && text[i] == '#') chord.root = (chord.root + 1) % 12, ++i;
    // Adding 11 steps down a semitone without going negative: Cb becomes 11, which is B.
    if (i < text.size() && text[i] == 'b') chord.root = (chord.root + 11) % 12, ++i;
    if (i < text.size() && text[i] == 'm') chord.third = 3, ++i;
    // Anything left before the next separator is an error, so "Am7" fails instead of being read as
    // Am.
    if (i < text.size() && text[i] != ' ' && text[i] != '|') Fail("unknown chord", text.substr(start));
    chords.push_back(chord);
  }
  return chords;
}

// Each token fills one row, and bar lines take none. Text may end before row 64, which leaves the
// remaining rows as they were, but once a bar line appears every bar must have 16 rows.
void WriteNotes(ModPattern& pattern, int channel, int sample, std::string_view text) {
  int row = 0, bar_start = 0;
  bool bars = false;
  // The last written token, for "~" to repeat. Rows with "-" or "~" leave it alone, while a plain
  // note resets it to no effect.
  ModCell previous;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    const size_t end = std::min(text.find(' ', i), text.size());
    const std::string_view token = text.substr(i, end - i);
    i = end;
    if (token == "|") {
      if (row - bar_start != kRowsPerBar) Fail("a bar must have 16 rows", text);
      bar_start = row;
      bars = true;
      continue;
    }
    if (row >= kModRows) Fail("more than 64 rows", text);
    ModCell& cell = pattern[row++][channel];
    if (token == "-" || token == "---") continue;
    if (token == "~") {
      // Copies the effect without period or sample, so the note carries on and is not struck
      // again.
      cell.effect = previous.effect;
      cell.parameter = previous.parameter;
      continue;
    }
    if (token == "^") {
      // Stops the sound by volume, as a cell has no note-off. Remembering it means a "~"
      // afterwards repeats the silence.
      cell = Effect(kSetVolume, 0);
      previous = cell;
      continue;
    }
    ModCell written;
    std::string_view rest = token;
    const int note = ParseNote(token.substr(0, 3));
    // Three dashes in front of an effect mean no new note, so "---A04" only slides the volume.
    if (note >= 0 || token.substr(0, 3) == "---") {
      if (note >= 0) written = Note(note, sample);
      rest.remove_prefix(3);
      // "@07" replaces the sample number for this one cell; later notes go back to the channel's
      // own sample.
      if (rest.size() >= 3 && rest[0] == '@' && std::isdigit(rest[1]) && std::isdigit(rest[2])) {
        written.sample = (rest[1] - '0') * 10 + (rest[2] - '0');
        rest.remove_prefix(3);
      }
    }
    // What remains must be exactly one effect. For "E-3305" the note is 28 with period 170, and
    // 305 is left over as effect 3 with parameter 0x05.
    if (!rest.empty() && !ParseEffect(rest, written)) Fail("unknown note or effect", token);
    cell = written;
    previous = written;
  }
  // The last bar has no bar line after it, so its length is checked here.
  if (bars && row - bar_start != kRowsPerBar) Fail("a bar must have 16 rows", text);
}

// Rests leave their cells untouched, and a grid shorter than the pattern starts over until all 64
// rows are done.
void WriteDrums(ModPattern& pattern, int channel, const DrumKit& kit, std::string_view grid) {
  const std::string rows = RowCharacters(grid);
  for (int row = 0; row < kModRows; ++row) {
    ModCell& cell = pattern[row][channel];
    const char drum = rows[row % rows.size()];
    switch (drum) {
      case 'k': cell = Note(kDrumNote, kit.kick); break;
      case 's': cell = Note(kDrumNote, kit.snare); break;
      case 'g': cell = Note(kDrumNote, kit.snare), cell.effect = kSetVolume, cell.parameter = 0x14; break;
      // E93 strikes the sample again every 3 ticks, which at 6 ticks a row makes two snare hits.
      case 'r': cell = Note(kDrumNote, kit.snare), cell.effect = kExtended, cell.parameter = kRetrigger | 3; break;
      case 'h': cell = Note(kDrumNote, kit.hat); break;
      case 'H': cell = Note(kDrumNote, kit.hat), cell.effect = kSetVolume, cell.parameter = 0x24; break;
      case 'o': cell = Note(kDrumNote, kit.open_hat); break;
      case 'c': cell = Note(kDrumNote, kit.crash); break;
      case 't': cell = Note(kDrumNote + 10, kit.kick); break;
      case 'm': cell = Note(kDrumNote + 5, kit.kick); break;
      case '.': case '-': break;
      default:
        if (drum < '1' || drum > '9') Fail("unknown drum", grid);
        // The factor 7 keeps the loudest digit at 63, just under the maximum volume of 64.
        cell = Note(kDrumNote, kit.snare), cell.effect = kSetVolume, cell.parameter = 7 * (drum - '0');
    }
  }
}

// Steps are intervals above the root of the current bar's chord, so one rhythm fits any chords.
// The root can lie 11 semitones above lowest and "8" adds 12 more, so with a lowest above 12 some
// chords would run past the last note and throw.
void WriteBass(ModPattern& pattern, int channel, int sample, std::string_view chords, std::string_view rhythm,
               int lowest) {
  const std::vector<Chord> bars = BarChords(chords);
  const std::string rows = RowCharacters(rhythm);
  for (int row = 0; row < kModRows; ++row) {
    const Chord& chord = bars[row / kRowsPerBar];
    const int root = NoteAtOrAbove(chord.root, lowest);
    ModCell& cell = pattern[row][channel];
    switch (rows[row % rows.size()]) {
      case '1': cell = Note(root, sample); break;
      case '3': cell = Note(root + chord.third, sample); break;
      case '5': cell = Note(root + chord.fifth, sample); break;
      // Always a minor seventh, whatever the chord's third is.
      case '7': cell = Note(root + 10, sample); break;
      case '8': cell = Note(root + 12, sample); break;
      case '.': cell = Effect(kSetVolume, 0); break;
      case '-': break;
      default: Fail("unknown bass step", rhythm);
    }
  }
}

void WriteArpeggio(ModPattern& pattern, int channel, int sample, std::string_view chords,
                   std::string_view rhythm, int lowest) {
  const std::vector<Chord> bars = BarChords(chords);
  const std::string rows = RowCharacters(rhythm);
  // Kept across bar lines on purpose: a "-" at the start of a bar must repeat the chord still
  // sounding, not the one the new bar names.
  int arpeggio = -1;  // parameter of the sounding arpeggio, -1 when none sounds
  for (int row = 0; row < kModRows; ++row) {
    const Chord& chord = bars[row / kRowsPerBar];
    ModCell& cell = pattern[row][channel];
    const char step = rows[row % rows.size()];
    if (step == 'x' || step == 'y') {
      // The two digits are semitones added to the root in turn. With a fifth of 7, a minor chord
      // gives 0x37 for "x", and 0x7C for "y", which leaves out the third and adds the octave.
      arpeggio = step == 'x' ? chord.third << 4 | chord.fifth : chord.fifth << 4 | 12;
      cell = Note(NoteAtOrAbove(chord.root, lowest), sample);
      cell.effect = kArpeggio;
      cell.parameter = arpeggio;
    } else if (step == '-') {
      // ProTracker's arpeggio lasts one row: a held chord repeats the effect on every row.
      if (arpeggio >= 0) cell = Effect(kArpeggio, arpeggio);
    } else if (step == '.') {
      cell = Effect(kSetVolume, 0);
      // Without this, a "-" after the cut would go on writing arpeggio effects to a silent
      // channel.
      arpeggio = -1;
    } else {
      Fail("unknown arpeggio step", rhythm);
    }
  }
}

// The chord is contained in the sample, so one note on one channel sounds all of it. The root only
// sets the pitch, and the third picks the minor or major sample.
void WritePads(ModPattern& pattern, int channel, int minor_sample, int major_sample, std::string_view chords,
               std::string_view rhythm, int lowest) {
  const std::vector<Chord> bars = BarChords(chords);
  const std::string rows = RowCharacters(rhythm);
  for (int row = 0; row < kModRows; ++row) {
    const Chord& chord = bars[row / kRowsPerBar];
    const int chord_sample = chord.third == 3 ? minor_sample : major_sample;
    ModCell& cell = pattern[row][channel];
    switch (rows[row % rows.size()]) {
      case 'x': cell = Note(NoteAtOrAbove(chord.root, lowest), chord_sample); break;
      case 's':
        cell = Note(NoteAtOrAbove(chord.root, lowest), chord_sample);
        cell.effect = kSetVolume;
        cell.parameter = 8;
        break;
      // Adds 1 to the volume on each tick but the first, so 5 a row at speed 6.
      case '<': cell = Effect(kVolumeSlide, 0x10); break;
      case '>': cell = Effect(kVolumeSlide, 0x01); break;
      case '.': cell = Effect(kSetVolume, 0); break;
      case '-': break;
      default: Fail("unknown pad step", rhythm);
    }
  }
}

// Copies the voice delay rows later at a lower volume. The source channel must be filled before
// the call. The first delay rows of the echo channel stay as they are, and the voice's last delay
// rows get no echo, since nothing carries over into the next pattern.
void WriteEcho(ModPattern& pattern, int from, int to, int delay, int volume) {
  for (int row = 0; row + delay < kModRows; ++row) {
    const ModCell& voice = pattern[row][from];
    ModCell& echo = pattern[row + delay][to];
    // Must be tested before the plain note case, which would replace the slide with a volume
    // command and strike the note anew.
    if (voice.effect == kTonePortamento && voice.period) {
      // A slide into a note: without a sample number the echo keeps its quieter volume.
      echo = ModCell{voice.period, 0, voice.effect, voice.parameter};
    } else if (voice.period) {
      // A volume written on the note is scaled to match: with an echo volume of 32, a voice at 40
      // echoes at 20. Any other effect on that row is dropped, because a cell holds only one.
      const bool set_volume = voice.effect == kSetVolume;
      echo = ModCell{voice.period, voice.sample, kSetVolume,
                     set_volume ? voice.parameter * volume / 64 : volume};
    } else if (voice.effect == kVibrato || voice.effect == kTonePortamento || voice.effect == 0x1 ||
               voice.effect == 0x2 || (voice.effect == kSetVolume && voice.parameter == 0)) {
      // Pitch effects and the cut follow the voice. Volume slides and other volume settings
      // without a note do not, as they would disturb the echo's own level.
      echo = voice;
    }
  }
}

// The melody has to be written before the harmony, because the echo reads it from the pattern.
// Empty drums, bass or melody leave the channel silent. Arpeggio and pads need a rhythm and throw
// on an empty one; the echo ignores it.
ModPattern ArrangePattern(const Band& band, const Part& part) {
  ModPattern pattern{};
  if (!part.drums.empty()) WriteDrums(pattern, kDrumChannel, band.kit, part.drums);
  if (!part.bass.empty()) WriteBass(pattern, kBassChannel, band.bass, part.chords, part.bass, band.bass_lowest);
  if (!part.melody.empty()) WriteNotes(pattern, kMelodyChannel, part.melody_sample, part.melody);
  switch (part.harmony) {
    case Harmony::kNone: break;
    case Harmony::kArpeggio:
      WriteArpeggio(pattern, kHarmonyChannel, band.arpeggio, part.chords, part.harmony_rhythm,
                    band.arpeggio_lowest);
      break;
    case Harmony::kPads:
      WritePads(pattern, kHarmonyChannel, band.minor_pad, band.major_pad, part.chords, part.harmony_rhythm,
                band.pad_lowest);
      break;
    case Harmony::kEcho:
      WriteEcho(pattern, kMelodyChannel, kHarmonyChannel, band.echo_delay, band.echo_volume);
      break;
  }
  return pattern;
}

// Keeps the cell's note and sample. It refuses an occupied cell, since overwriting would silently
// lose a cut or an arpeggio.
void SetEffect(ModPattern& pattern, int row, int channel, int effect, int parameter) {
  ModCell& cell = pattern[row][channel];
  if (cell.effect != 0 || cell.parameter != 0) throw std::invalid_argument("the cell has an effect already");
  cell.effect = effect;
  cell.parameter = parameter;
}

// Lays out 20 bytes of title, 31 sample headers of 30 bytes, the order from 950 and the tag at
// 1080, then 1024 bytes for each pattern and finally the sample data.
std::vector<uint8_t> WriteModule(const Module& module) {
  constexpr size_t kHeaderSize = 1084, kPatternSize = kModRows * kModChannels * 4;
  if (module.samples.size() > 31 || module.order.empty() || module.order.size() > 128)
    throw std::invalid_argument("a module has up to 31 samples and 1 to 128 positions");
  // Players take the number of patterns from the highest entry in the order and look for the
  // samples right after them, so a differing count would make them read the samples from the wrong
  // place.
  const int used_patterns = *std::max_element(module.order.begin(), module.order.end()) + 1;
  if (used_patterns != static_cast<int>(module.patterns.size()))
    throw std::invalid_argument("every pattern must be in the order, and only those");

  std::vector<uint8_t> out(kHeaderSize + kPatternSize * module.patterns.size(), 0);
  PutText(out, 0, module.title, 20);
  // A loop length of 0 would mark a clone tracker's file: ProTracker writes 1, even for an empty slot.
  for (size_t i = 0; i < 31; ++i) PutWord(out, 20 + 30 * i + 28, 1);
  for (size_t i = 0; i < module.samples.size(); ++i) {
    const ModSample& sample = module.samples[i];
    // Lengths and loop points are stored in units of two bytes, so odd values cannot be written.
    if (sample.data.size() % 2 || sample.loop_start % 2 || sample.loop_length % 2 ||
        sample.loop_start + sample.loop_length > static_cast<int>(sample.data.size()))
      throw std::invalid_argument("sample " + sample.name + " has an odd length or a loop past its end");
    const size_t header = 20 + 30 * i;
    PutText(out, header, sample.name, 22);
    PutWord(out, header + 22, static_cast<int>(sample.data.size() / 2));
    // The byte before this one, the finetune, stays 0, which is what kPeriods is made for.
    out[header + 25] = static_cast<uint8_t>(sample.volume);
    PutWord(out, header + 26, sample.loop_length ? sample.loop_start / 2 : 0);
    PutWord(out, header + 28, sample.loop_length ? sample.loop_length / 2 : 1);
  }
  out[950] = static_cast<uint8_t>(module.order.size());
  out[951] = 0x7F;
  std::copy(module.order.begin(), module.order.end(), out.begin() + 952);
  PutText(out, 1080, "M.K.", 4);

  size_t offset = kHeaderSize;
  for (const ModPattern& pattern : module.patterns) {
    for (const auto& row : pattern) {
      for (const ModCell& cell : row) {
        // The sample number is split around the 12-bit period. Sample 7 at period 339 (0x153) with
        // effect 1 and parameter 3 becomes 01 53 71 03.
        out[offset++] = static_cast<uint8_t>((cell.sample & 0xF0) | (cell.period >> 8));
        out[offset++] = static_cast<uint8_t>(cell.period);
        out[offset++] = static_cast<uint8_t>((cell.sample & 0x0F) << 4 | cell.effect);
        out[offset++] = static_cast<uint8_t>(cell.parameter);
      }
    }
  }
  // The data follows without gaps in header order, so a reader finds each sample by adding up the
  // lengths before it.
  for (const ModSample& sample : module.samples)
    for (int8_t value : sample.data) out.push_back(static_cast<uint8_t>(value));
  return out;
}
