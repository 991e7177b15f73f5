// skyward.001: the five shade-bob paths. Each is a smooth figure walked at an even pace of about two pixels per
// stamp, stored as the screen offsets of the stamps' top-left corners, less the addend that the show adds back.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "art.h"
#include "art_common.h"

namespace {

using art::kBobSize;

struct Point {
  int x = 0, y = 0;
};

// The figure as a function of t in 0..1 giving a position in -1..1 on both axes, the full stamp area.
using Curve = std::function<void(double t, double* u, double* v)>;

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kMaxX = art::kScreenWidth - kBobSize;   // 301
constexpr int kMaxY = art::kScreenHeight - kBobSize;  // 181

// count stamp positions spaced evenly along the curve's length, from t = 0 to t = 1.
std::vector<Point> AlongCurve(const Curve& curve, int count) {
  const int samples = count * 64;
  std::vector<double> xs(samples + 1), ys(samples + 1), length(samples + 1, 0.0);
  for (int i = 0; i <= samples; ++i) {
    double u = 0, v = 0;
    curve(i / double(samples), &u, &v);
    xs[i] = kMaxX / 2.0 * (1.0 + std::clamp(u, -1.0, 1.0));
    ys[i] = kMaxY / 2.0 * (1.0 + std::clamp(v, -1.0, 1.0));
    if (i > 0) length[i] = length[i - 1] + std::hypot(xs[i] - xs[i - 1], ys[i] - ys[i - 1]);
  }
  std::vector<Point> points(count);
  int at = 0;
  for (int n = 0; n < count; ++n) {
    const double s = length[samples] * n / (count - 1);
    while (at < samples - 1 && length[at + 1] < s) ++at;
    const double span = length[at + 1] - length[at];
    const double f = span > 0 ? std::clamp((s - length[at]) / span, 0.0, 1.0) : 0.0;
    points[n].x = std::clamp(static_cast<int>(std::lround(xs[at] + (xs[at + 1] - xs[at]) * f)), 0, kMaxX);
    points[n].y = std::clamp(static_cast<int>(std::lround(ys[at] + (ys[at + 1] - ys[at]) * f)), 0, kMaxY);
  }
  return points;
}

// Variant 1: a Lissajous figure of 3 against 2 whose phase drifts, so that its laps weave across the screen.
void Lissajous(double t, double* u, double* v) {
  const double a = kTwoPi * 9.0 * t;
  *u = std::sin(3.0 * a + std::numbers::pi / 2.0 * t);
  *v = std::sin(2.0 * a);
}

// Variant 2: an eight-petal rose, drawn sixteen times while it turns by a quarter of a petal.
void Rose(double t, double* u, double* v) {
  const double a = kTwoPi * 16.0 * t;
  const double r = std::cos(4.0 * a);
  const double turn = a + kTwoPi / 32.0 * t;
  *u = r * std::cos(turn);
  *v = r * std::sin(turn);
}

// Variant 3: Temple Fay's butterfly curve, r = e^cos(a) - 2 cos(4a) - sin^5(a / 12), once round its 24 pi.
void Butterfly(double t, double* u, double* v) {
  const double a = 12.0 * kTwoPi * t;
  const double r = std::exp(std::cos(a)) - 2.0 * std::cos(4.0 * a) - std::pow(std::sin(a / 12.0), 5.0);
  *u = r * std::sin(a) / 3.66;
  *v = (0.72 - r * std::cos(a)) / 3.22;
}

// Variant 4: a spirograph (hypotrochoid) with seven lobes, slowly turning.
void Spirograph(double t, double* u, double* v) {
  const double a = kTwoPi * 24.0 * t;
  const double turn = kTwoPi / 14.0 * t;
  const double x = 0.62 * std::cos(a) + 0.38 * std::cos(-6.0 * a);
  const double y = 0.62 * std::sin(a) + 0.38 * std::sin(-6.0 * a);
  *u = x * std::cos(turn) - y * std::sin(turn);
  *v = x * std::sin(turn) + y * std::cos(turn);
}

// Variant 5: one quarter of a kaleidoscope, a three-leaved loop around the middle of the top-left quarter
// that turns by a third while it is drawn forty times; the other three bobs mirror it.
void Kaleidoscope(double t, double* u, double* v) {
  const double a = kTwoPi * 32.0 * t;
  const double r = 0.6 * (0.35 + 0.65 * std::fabs(std::cos(1.5 * a)));
  const double turn = a + kTwoPi / 3.0 * t;
  *u = -0.45 + r * std::cos(turn);
  *v = -0.45 + r * std::sin(turn);
}

}  // namespace

std::vector<uint8_t> DrawPathFile() {
  std::vector<uint8_t> file(static_cast<size_t>(art::kPathFileRecords) * catalogue::kRecordBytes, 0);
  const Curve curves[5] = {Lissajous, Rose, Butterfly, Spirograph, Kaleidoscope};
  for (int variant = 1; variant <= 5; ++variant) {
    const art::BobVariant& v = art::kBobVariants[variant - 1];
    const std::vector<Point> walk = AlongCurve(curves[variant - 1], static_cast<int>(v.steps));
    std::vector<Point> stamps;
    for (const Point& p : walk) {
      stamps.push_back(p);
      if (v.stamps_per_step == 4) {
        stamps.push_back({kMaxX - p.x, p.y});
        stamps.push_back({p.x, kMaxY - p.y});
        stamps.push_back({kMaxX - p.x, kMaxY - p.y});
      }
    }
    uint8_t* entries = file.data() + static_cast<size_t>(v.path.first_record) * catalogue::kRecordBytes +
                       2 * static_cast<size_t>(v.first_entry);
    for (size_t i = 0; i < stamps.size(); ++i) {
      // The show adds the addend back, modulo 65,536.
      const unsigned entry = (320u * stamps[i].y + stamps[i].x - static_cast<unsigned>(v.addend)) & 0xFFFFu;
      entries[2 * i] = static_cast<uint8_t>(entry & 0xFF);
      entries[2 * i + 1] = static_cast<uint8_t>(entry >> 8);
    }
  }
  return file;
}
