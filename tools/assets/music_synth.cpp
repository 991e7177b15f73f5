// Synthesis of the instruments. Everything is computed in doubles, then scaled to the full 8-bit range;
// the notes' volumes set the levels of the mix.
#include "music_synth.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDrumRate = 16726.0;  // bytes a second at C-3
constexpr int kLeadCycle = 32;

// xorshift32: the same noise on every run.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

// Scales to the 8-bit range. A sample that plays once starts with two zero bytes, which ProTracker repeats
// when the sample has ended, and gets an even length.
ModSample MakeSample(const std::string& name, std::vector<double> wave, int volume, int loop_start = 0,
                     int loop_length = 0) {
  if (loop_length == 0) {
    wave.insert(wave.begin(), 2, 0.0);
    if (wave.size() % 2) wave.push_back(0.0);
  }
  double peak = 1e-9;
  for (double v : wave) peak = std::max(peak, std::fabs(v));
  ModSample sample;
  sample.name = name;
  sample.volume = volume;
  sample.loop_start = loop_length ? loop_start : 0;
  sample.loop_length = loop_length;
  for (double v : wave) sample.data.push_back(static_cast<int8_t>(std::lround(v * 126.0 / peak)));
  return sample;
}

// A drum of `seconds` at the drum rate, from a function of time; the last fifth fades to silence.
std::vector<double> Drum(double seconds, const std::function<double(double)>& sound) {
  const int length = static_cast<int>(seconds * kDrumRate);
  std::vector<double> wave(length);
  for (int i = 0; i < length; ++i) {
    const double t = i / kDrumRate;
    const double tail = std::clamp((1.0 - static_cast<double>(i) / length) * 5.0, 0.0, 1.0);
    wave[i] = sound(t) * tail;
  }
  return wave;
}

// The kick's body: a sine falling from 170 Hz to 48 Hz.
double KickBody(double t) {
  const double phase = 48.0 * t + 120.0 * 0.028 * (1.0 - std::exp(-t / 0.028));
  return std::sin(2.0 * kPi * phase) * std::exp(-t / 0.17);
}

// White noise through a one-pole high-pass filter; `pole` near 1 keeps more of the low end.
std::vector<double> HighPassNoise(uint32_t seed, int length, double pole) {
  Noise noise(seed);
  std::vector<double> out(length);
  double previous_in = 0.0, previous_out = 0.0;
  for (int i = 0; i < length; ++i) {
    const double in = noise.Next();
    previous_out = pole * (previous_out + in - previous_in);
    previous_in = in;
    out[i] = previous_out;
  }
  return out;
}

// Filtered noise shaped by an exponential decay of `decay` seconds.
std::vector<double> DecayingNoise(uint32_t seed, double seconds, double pole, double decay) {
  const std::vector<double> noise = HighPassNoise(seed, static_cast<int>(seconds * kDrumRate), pole);
  return Drum(seconds, [&](double t) {
    return noise[std::min(noise.size() - 1, static_cast<size_t>(t * kDrumRate))] * std::exp(-t / decay);
  });
}

// `length` bytes of a sum of sines: harmonic k of a cycle of `cycle` bytes at amplitude(k, position) where
// position is the byte index, so the timbre may change along the sample.
std::vector<double> Harmonics(int length, double cycle, int harmonics,
                              const std::function<double(int, int)>& amplitude) {
  std::vector<double> wave(length, 0.0);
  for (int i = 0; i < length; ++i)
    for (int k = 1; k <= harmonics; ++k) wave[i] += amplitude(k, i) * std::sin(2.0 * kPi * k * i / cycle);
  return wave;
}

// A saw's harmonic amplitude through a gentle low-pass at harmonic `cutoff`.
double SoftSaw(int k, double cutoff) { return 1.0 / k / (1.0 + (k / cutoff) * (k / cutoff)); }

void Add(std::vector<double>& sum, const std::vector<double>& part, double gain) {
  for (size_t i = 0; i < sum.size() && i < part.size(); ++i) sum[i] += part[i] * gain;
}

}  // namespace

ModSample KickDrum() {
  Noise click(0x4b1c);
  return MakeSample("kick", Drum(0.30, [&](double t) {
                      return std::tanh(2.0 * (KickBody(t) + 0.35 * click.Next() * std::exp(-t / 0.003)));
                    }), 64);
}

ModSample SnareDrum() {
  std::vector<double> wave = DecayingNoise(0x5a4e, 0.24, 0.75, 0.075);
  Add(wave, Drum(0.24, [](double t) {
        return 0.7 * std::sin(2.0 * kPi * 185.0 * t) * std::exp(-t / 0.05) +
               0.35 * std::sin(2.0 * kPi * 330.0 * t) * std::exp(-t / 0.03);
      }), 1.0);
  for (double& v : wave) v = std::tanh(1.5 * v);
  return MakeSample("snare", wave, 54);
}

ModSample ClosedHat() { return MakeSample("hihat", DecayingNoise(0x4a7, 0.07, 0.35, 0.018), 22); }

ModSample OpenHat() { return MakeSample("open hihat", DecayingNoise(0x09e7, 0.30, 0.35, 0.10), 30); }

ModSample CrashCymbal() {
  std::vector<double> wave = DecayingNoise(0xc4a5, 0.80, 0.55, 0.30);
  for (double& v : wave) v *= 0.6;
  Add(wave, Drum(0.80, KickBody), 0.9);
  return MakeSample("crash", wave, 60);
}

ModSample PluckBass() {
  constexpr int kCycle = 128, kAttackCycles = 12;
  constexpr double kBright = 30.0, kMellow = 6.0, kSustain = 0.55;
  const int attack = kCycle * kAttackCycles;
  // How much of the attack is still to go at byte i: the filter and the level fall with its square.
  const auto rest = [&](int i) {
    const double r = std::max(0.0, 1.0 - static_cast<double>(i) / attack);
    return r * r;
  };
  std::vector<double> wave = Harmonics(attack, kCycle, 48, [&](int k, int i) {
    return (kSustain + (1.0 - kSustain) * rest(i)) * SoftSaw(k, kMellow + (kBright - kMellow) * rest(i));
  });
  const std::vector<double> loop =
      Harmonics(kCycle, kCycle, 48, [&](int k, int) { return kSustain * SoftSaw(k, kMellow); });
  wave.insert(wave.end(), loop.begin(), loop.end());
  return MakeSample("bass", wave, 56, attack, kCycle);
}

ModSample PulseLead() {
  constexpr int kCycles = 128, kLength = kLeadCycle * kCycles;
  const auto width = [](int i) { return 0.5 - 0.32 * (0.5 - 0.5 * std::cos(2.0 * kPi * i / kLength)); };
  std::vector<double> wave(kLength, 0.0);
  for (int i = 0; i < kLength; ++i) {
    const double d = width(i), x = static_cast<double>(i) / kLeadCycle;
    for (int k = 1; k <= 15; ++k)
      wave[i] += 2.0 / (k * kPi) * std::sin(kPi * k * d) * std::cos(2.0 * kPi * k * (x - d / 2.0)) /
                 (1.0 + (k / 10.0) * (k / 10.0));
  }
  return MakeSample("pulse lead", wave, 44, 0, kLength);
}

ModSample ChorusLead() {
  constexpr int kCycles = 128, kLength = kLeadCycle * kCycles;
  std::vector<double> wave(kLength, 0.0);
  for (int detune = -1; detune <= 1; ++detune)
    Add(wave, Harmonics(kLength, static_cast<double>(kLength) / (kCycles + detune), 14,
                        [](int k, int) { return SoftSaw(k, 7.0); }), 1.0);
  return MakeSample("chorus lead", wave, 44, 0, kLength);
}

ModSample SquareVoice() {
  const std::vector<double> wave = Harmonics(kLeadCycle, kLeadCycle, 15, [](int k, int) {
    return k % 2 ? 1.0 / k / (1.0 + (k / 12.0) * (k / 12.0)) : 0.0;
  });
  return MakeSample("square", wave, 26, 0, kLeadCycle);
}

ModSample ChordPad(bool minor) {
  // 80 root cycles of 64 bytes; third (6/5 or 5/4) and fifth (3/2) fit the loop as whole cycles, and each
  // voice sounds twice, one more cycle a loop, for a slow chorus.
  constexpr int kRootCycles = 80, kLength = 64 * kRootCycles;
  const int third = minor ? 96 : 100;
  const std::pair<int, double> voices[] = {{kRootCycles, 1.0}, {third, 0.8}, {120, 0.7}, {160, 0.35}};
  std::vector<double> wave(kLength, 0.0);
  for (const auto& [cycles, gain] : voices)
    for (int extra = 0; extra <= 1; ++extra)
      Add(wave, Harmonics(kLength, static_cast<double>(kLength) / (cycles + extra), 10,
                          [](int k, int) { return SoftSaw(k, 4.0); }), gain);
  return MakeSample(minor ? "minor chord" : "major chord", wave, 40, 0, kLength);
}

ModSample Bell() {
  constexpr double kFundamental = kDrumRate / 32.0;  // C5 at C-3
  struct Partial {
    double ratio, gain, decay;
  };
  constexpr Partial kPartials[] = {
      {1.0, 1.0, 0.70}, {2.0, 0.3, 0.40}, {2.76, 0.35, 0.30}, {5.40, 0.18, 0.14}, {8.93, 0.08, 0.07}};
  return MakeSample("bell", Drum(0.75, [&](double t) {
                      double sum = 0.0;
                      for (const Partial& p : kPartials)
                        sum += p.gain * std::sin(2.0 * kPi * kFundamental * p.ratio * t) * std::exp(-t / p.decay);
                      return sum * std::min(1.0, t / 0.002);
                    }), 48);
}
