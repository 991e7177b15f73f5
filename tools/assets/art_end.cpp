// The three end pictures (slots 9..11): nine phases of a spinning emblem, a golden ring set with ten cyan gems
// around a faceted five-pointed star, each drawn into the rectangle that one end frame cuts from row 0 of its
// picture, placed so that the emblem's centre lands on screen pixel (160, 100). A phase turns the star and the
// gems by 8 degrees, so the nine frames loop seamlessly (72 degrees, one point of the star, per cycle). The
// emblem stays within 30.5 pixels of its centre, the room that the narrowest frames leave.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "art_common.h"

namespace art {
namespace {

constexpr int kGold = 1;   // 63 shades, dark to white-hot
constexpr int kCyan = 64;  // 63 shades
constexpr int kFlare = 128;  // 63 shades of the flare's rays
constexpr int kShades = 63;
constexpr double kOuterRadius = 30.5, kInnerRadius = 21.0;
constexpr double kStarTip = 18.0, kStarNotch = 7.5, kStarHeight = 9.0;
constexpr double kGemRadius = 2.7;

struct Vec {
  double x, y, z;
};
Vec Normalised(Vec v) {
  const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Brightness 0..1 of a surface with this normal under a light from the upper left, with a hard highlight.
double Lit(Vec normal) {
  const Vec light = Normalised({-0.55, -0.7, 0.75});
  const double diffuse = std::max(0.0, Dot(normal, light));
  const Vec half = Normalised({light.x, light.y, light.z + 1.0});
  const double specular = std::pow(std::max(0.0, Dot(normal, half)), 24.0);
  return std::min(1.0, 0.12 + 0.72 * diffuse + 0.55 * specular);
}

// Which material covers the point (x, y) relative to the emblem's centre at a rotation, and how bright it is.
// Returns 0 for nothing, else kGold or kCyan.
int Sample(double x, double y, double rotation, double* brightness) {
  const double r = std::hypot(x, y);
  if (r > kOuterRadius) return 0;
  // Gems on the ring.
  const double ring_middle = (kOuterRadius + kInnerRadius) / 2.0;
  for (int g = 0; g < 10; ++g) {
    const double a = rotation + g * std::numbers::pi / 5.0 + std::numbers::pi / 10.0;
    const double dx = (x - ring_middle * std::cos(a)) / kGemRadius, dy = (y - ring_middle * std::sin(a)) / kGemRadius;
    if (dx * dx + dy * dy < 1.0) {
      *brightness = Lit({dx, dy, std::sqrt(1.0 - dx * dx - dy * dy)});
      return kCyan;
    }
  }
  if (r >= kInnerRadius) {
    // The ring's rounded profile.
    const double u = (r - ring_middle) / ((kOuterRadius - kInnerRadius) / 2.0);
    const double h = std::sqrt(std::max(0.0, 1.0 - u * u));
    *brightness = Lit(Normalised({u * x / r, u * y / r, h + 0.05}));
    return kGold;
  }
  // The star: ten flat facets rising from the outline to an apex in the middle.
  const double step = std::numbers::pi / 5.0;
  double angle = std::atan2(y, x) - rotation + std::numbers::pi / 2.0;
  const double point = std::floor(angle / (2.0 * step));  // which of the five points
  angle -= 2.0 * step * point;                            // 0 .. 72 degrees from its tip
  const bool towards_next = angle > step;                 // between this tip's notch and the next tip
  const double tip_angle = towards_next ? 2.0 * step : 0.0;
  const double notch_angle = step;
  // Work in the star's frame, tip at tip_angle and notch at notch_angle, then turn the normal back.
  const double px = r * std::cos(angle), py = r * std::sin(angle);
  const Vec tip = {kStarTip * std::cos(tip_angle), kStarTip * std::sin(tip_angle), 0.0};
  const Vec notch = {kStarNotch * std::cos(notch_angle), kStarNotch * std::sin(notch_angle), 0.0};
  // Inside when on the apex's side of the edge from the tip to the notch.
  const double edge = (notch.x - tip.x) * (py - tip.y) - (notch.y - tip.y) * (px - tip.x);
  const double apex_side = (notch.x - tip.x) * (0.0 - tip.y) - (notch.y - tip.y) * (0.0 - tip.x);
  if (edge * apex_side < 0.0) return 0;
  const Vec apex = {0.0, 0.0, kStarHeight};
  Vec normal = Normalised(Cross({tip.x - apex.x, tip.y - apex.y, -apex.z}, {notch.x - apex.x, notch.y - apex.y, -apex.z}));
  if (normal.z < 0) normal = {-normal.x, -normal.y, -normal.z};
  // Back from the star's frame to the screen.
  const double back = rotation - std::numbers::pi / 2.0 + 2.0 * step * point;
  const Vec screen = {normal.x * std::cos(back) - normal.y * std::sin(back),
                      normal.x * std::sin(back) + normal.y * std::cos(back), normal.z};
  *brightness = Lit(screen);
  return kGold;
}

// Brightness 0..1 of a lens flare's rays of the given length at (x, y) from the centre: four long rays along
// the axes and four shorter ones on the diagonals, thinning towards their tips.
double Flare(double x, double y, double length) {
  double brightness = 0;
  for (int ray = 0; ray < 8; ++ray) {
    const double a = ray * std::numbers::pi / 4.0;
    const double reach = ray % 2 == 0 ? length : 0.8 * length;
    const double along = x * std::cos(a) + y * std::sin(a), across = -x * std::sin(a) + y * std::cos(a);
    if (along <= 0 || along >= reach) continue;
    const double fade = 1.0 - along / reach;
    const double width = 0.45 + 1.5 * fade;
    brightness = std::max(brightness, std::min(1.0, 1.4 * fade) * std::exp(-across * across / (width * width)));
  }
  return brightness;
}

// Draws phase p of the emblem with its centre at picture pixel (cx, cy), inside the given rectangle. Where the
// rectangle leaves room all round, a flare shines behind the emblem, as long as the room allows.
void DrawEmblem(Picture* picture, int phase, int cx, int cy, const EndFrame& frame) {
  const int room = std::min({cx - frame.source_x, frame.source_x + frame.width - 1 - cx, cy, frame.height - 1 - cy});
  const double flare_length = room >= 40 ? room - 1.0 : 0.0;
  constexpr int kSuper = 4;
  const double rotation = phase * 8.0 * std::numbers::pi / 180.0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = frame.source_x; x < frame.source_x + frame.width; ++x) {
      double gold = 0, cyan = 0, gold_light = 0, cyan_light = 0;
      for (int sy = 0; sy < kSuper; ++sy) {
        for (int sx = 0; sx < kSuper; ++sx) {
          const double ex = x - cx + (sx + 0.5) / kSuper - 0.5, ey = y - cy + (sy + 0.5) / kSuper - 0.5;
          double brightness = 0;
          const int material = Sample(ex, ey, rotation, &brightness);
          if (material == kGold) {
            gold += 1;
            gold_light += brightness;
          } else if (material == kCyan) {
            cyan += 1;
            cyan_light += brightness;
          }
        }
      }
      const double samples = kSuper * kSuper;
      if (gold + cyan < 0.2 * samples) {
        const bool outside = std::hypot(x - cx, y - cy) > kOuterRadius;
        const double flare = flare_length > 0 && outside ? Flare(x - cx, y - cy, flare_length) : 0.0;
        if (flare > 0.06) {
          const int shade = std::clamp(static_cast<int>(std::lround(flare * (kShades - 1))), 0, kShades - 1);
          picture->At(x, y) = static_cast<uint8_t>(kFlare + shade);
        }
        continue;
      }
      // The larger share names the material; the covered share dims the edge against the black.
      const bool is_gold = gold >= cyan;
      const double light = (is_gold ? gold_light : cyan_light) / (is_gold ? gold : cyan) * (gold + cyan) / samples;
      const int shade = std::clamp(static_cast<int>(std::lround(light * (kShades - 1))), 0, kShades - 1);
      picture->At(x, y) = static_cast<uint8_t>((is_gold ? kGold : kCyan) + shade);
    }
  }
}

}  // namespace

std::array<Picture, 3> DrawEndPictures() {
  std::array<Picture, 3> pictures;
  Picture& first = pictures[0];
  first.Ramp(kGold, kShades, {{6, 2, 0}, {26, 10, 2}, {48, 26, 4}, {63, 44, 10}, {63, 58, 30}, {63, 63, 60}});
  first.Ramp(kCyan, kShades, {{0, 4, 10}, {2, 16, 34}, {6, 38, 58}, {24, 56, 63}, {58, 63, 63}});
  first.Ramp(kFlare, kShades, {{8, 8, 28}, {28, 32, 63}, {50, 54, 63}, {63, 63, 63}});
  for (Picture& p : pictures) p.palette = first.palette;
  for (int f = 0; f < 9; ++f) {
    const EndFrame& frame = kEndFrames[f];
    DrawEmblem(&pictures[frame.picture - 1], f, frame.source_x + kScreenWidth / 2 - frame.screen_x,
               kScreenHeight / 2 - frame.screen_y, frame);
  }
  return pictures;
}

}  // namespace art
