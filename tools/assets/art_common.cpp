// Colour ramps, FreeType glyph drawing, the distance-field shading of letters and the picture slot layout.
#include "art_common.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace art {

// t is not clamped here, so values outside 0..1 extrapolate beyond a or b; Gradient clamps before
// it calls this.
Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Rgb Scale(Rgb a, double f) { return {a.r * f, a.g * f, a.b * f}; }

// Needs at least one stop. With five stops and t = 0.6 the position is 2.4, so stops 2 and 3 are
// mixed at 0.4.
Rgb Gradient(const std::vector<Rgb>& stops, double t) {
  if (stops.size() == 1) return stops[0];
  const double position = std::clamp(t, 0.0, 1.0) * static_cast<double>(stops.size() - 1);
  // At t = 1 the position is the last stop itself; the cap keeps i + 1 in range, and Mix then gets
  // 1 and returns that stop.
  const size_t i = std::min(static_cast<size_t>(position), stops.size() - 2);
  return Mix(stops[i], stops[i + 1], position - static_cast<double>(i));
}

void Picture::Ramp(int first, int count, const std::vector<Rgb>& stops) {
  // Dividing by count - 1 puts the last stop exactly on the last entry; a single entry takes the
  // first stop, as 0 / 0 has no value.
  for (int i = 0; i < count; ++i) palette[first + i] = Gradient(stops, count == 1 ? 0.0 : i / double(count - 1));
}

GlyphPen::GlyphPen(const std::string& font_path) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return;
  // Stored before the face is opened, so that the destructor releases the library even when the
  // font does not load.
  library_ = library;
  FT_Face face = nullptr;
  if (FT_New_Face(library, font_path.c_str(), 0, &face) != 0) return;
  face_ = face;
}

GlyphPen::~GlyphPen() {
  // The face goes first, because closing the library also destroys the faces that belong to it.
  if (face_) FT_Done_Face(face_);
  if (library_) FT_Done_FreeType(library_);
}

namespace {

// Loads and renders one character (unhinted, anti-aliased), with an optional shear to the right.
FT_GlyphSlot RenderCharacter(FT_Face face, char32_t character, int pixel_size, double slant) {
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
  // FreeType's matrix is 16.16 fixed point: a slant of 0.25 becomes 16384 and moves ink right by a
  // quarter of its height above the baseline.
  FT_Matrix shear = {0x10000, static_cast<FT_Fixed>(std::lround(slant * 65536.0)), 0, 0x10000};
  FT_Set_Transform(face, &shear, nullptr);
  // The glyph slot belongs to the face and the next load overwrites it, so callers must finish
  // with it before rendering another character.
  if (FT_Load_Char(face, character, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) return nullptr;
  return face->glyph;
}

}  // namespace

GlyphPen::Box GlyphPen::Measure(char32_t character, int pixel_size, double slant) {
  Box box;
  FT_GlyphSlot slot = face_ ? RenderCharacter(face_, character, pixel_size, slant) : nullptr;
  if (!slot) return box;
  box.left = slot->bitmap_left;
  box.top = slot->bitmap_top;
  box.width = static_cast<int>(slot->bitmap.width);
  box.rows = static_cast<int>(slot->bitmap.rows);
  // Advances are in 1/64 pixel; adding 32 rounds to the nearest pixel, so 650 (10.16 pixels) gives
  // 10.
  box.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  return box;
}

int GlyphPen::TextWidth(const std::u32string& text, int pixel_size, double slant, int letter_spacing) {
  int width = 0;
  // Each advance is rounded on its own, while Draw carries the fractions along, so the two can
  // differ slightly over a long text.
  for (char32_t c : text) width += Measure(c, pixel_size, slant).advance + letter_spacing;
  return width - letter_spacing;
}

void GlyphPen::Draw(const std::u32string& text, int pixel_size, int x, int baseline, Mask* mask, double slant,
                    int letter_spacing) {
  if (!face_) return;
  // The pen stays in 1/64 pixel so that rounding errors do not add up from letter to letter.
  long pen_x = static_cast<long>(x) * 64;
  for (char32_t c : text) {
    FT_GlyphSlot slot = RenderCharacter(face_, c, pixel_size, slant);
    if (!slot) continue;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int left = static_cast<int>((pen_x + 32) >> 6) + slot->bitmap_left;
    // bitmap_top counts upwards from the baseline but mask rows run downwards, hence the
    // subtraction.
    const int top = baseline - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      for (unsigned column = 0; column < bitmap.width; ++column) {
        const int mx = left + static_cast<int>(column), my = top + static_cast<int>(row);
        if (mx < 0 || my < 0 || mx >= mask->width || my >= mask->height) continue;
        float& cell = mask->value[my * mask->width + mx];
        cell = std::min(1.0f, cell + bitmap.buffer[row * bitmap.pitch + column] / 255.0f);
      }
    }
    pen_x += slot->advance.x + static_cast<long>(letter_spacing) * 64;
  }
}

namespace {

// Squared Euclidean distance of every cell to the nearest cell where `source` is set (Felzenszwalb and
// Huttenlocher's separable transform).
std::vector<double> SquaredDistance(const std::vector<bool>& source, int width, int height) {
  // Large but finite, so that the difference of two unset cells is 0 and not NaN.
  const double infinity = 1e20;
  std::vector<double> field(source.size());
  for (size_t i = 0; i < source.size(); ++i) field[i] = source[i] ? 0.0 : infinity;
  const int longest = std::max(width, height);
  std::vector<double> f(longest), d(longest), z(longest + 1);
  std::vector<int> v(longest);
  // Finds d[q] = min over p of (q - p)^2 + f[p] in linear time. v lists the parabolas that form
  // the lower envelope, and parabola k is the lowest between z[k] and z[k + 1].
  auto transform = [&](int n) {
    int k = 0;
    v[0] = 0;
    z[0] = -infinity;
    z[1] = infinity;
    for (int q = 1; q < n; ++q) {
      // Where the new parabola crosses the last one kept: with f = 0 at 0 and at 4 this is 16 / 8
      // = 2, halfway.
      double s = ((f[q] + q * q) - (f[v[k]] + v[k] * v[k])) / (2.0 * q - 2.0 * v[k]);
      // A crossing at or before the start of the last parabola's stretch means that it is nowhere
      // the lowest, so it is dropped. The -infinity in z[0] stops the loop before k goes below 0.
      while (s <= z[k]) {
        --k;
        s = ((f[q] + q * q) - (f[v[k]] + v[k] * v[k])) / (2.0 * q - 2.0 * v[k]);
      }
      ++k;
      v[k] = q;
      z[k] = s;
      z[k + 1] = infinity;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
      while (z[k + 1] < q) ++k;
      d[q] = (q - v[k]) * (q - v[k]) + f[v[k]];
    }
  };
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) f[y] = field[y * width + x];
    transform(height);
    for (int y = 0; y < height; ++y) field[y * width + x] = d[y];
  }
  // The row pass takes the column results as its f, which adds dx^2 to the best dy^2 and gives the
  // full squared distance.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) f[x] = field[y * width + x];
    transform(width);
    for (int x = 0; x < width; ++x) field[y * width + x] = d[x];
  }
  return field;
}

}  // namespace

// Cuts the mask at half coverage, measures the distances to both sides of the edge, then averages
// supersample x supersample cells per pixel. The light vector must not be zero, and fine rows or
// columns beyond a whole pixel are dropped.
ShadedShape Shade(const Mask& fine, int supersample, double outline_px, double bevel_px, double light_x,
                  double light_y) {
  const int w = fine.width, h = fine.height;
  std::vector<bool> inside(static_cast<size_t>(w) * h), outside(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < inside.size(); ++i) {
    inside[i] = fine.value[i] >= 0.5f;
    outside[i] = !inside[i];
  }
  const std::vector<double> to_inside = SquaredDistance(inside, w, h);
  const std::vector<double> to_outside = SquaredDistance(outside, w, h);
  // Depth below the letter's edge, 0 outside it. Clamping the coordinates lets the gradient below
  // be taken at the mask's border too.
  auto depth = [&](int x, int y) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return std::sqrt(to_outside[y * w + x]);
  };
  const double light_length = std::hypot(light_x, light_y);
  const double lx = light_x / light_length, ly = light_y / light_length;
  const double outline_fine = outline_px * supersample, bevel_fine = bevel_px * supersample;

  ShadedShape shape;
  shape.width = w / supersample;
  shape.height = h / supersample;
  const size_t count = static_cast<size_t>(shape.width) * shape.height;
  shape.fill.assign(count, 0.0f);
  shape.outline.assign(count, 0.0f);
  shape.light.assign(count, 0.0f);
  const double cell = 1.0 / (supersample * supersample);
  for (int py = 0; py < shape.height; ++py) {
    for (int px = 0; px < shape.width; ++px) {
      double fill = 0, outline = 0, light = 0;
      for (int sy = 0; sy < supersample; ++sy) {
        for (int sx = 0; sx < supersample; ++sx) {
          const int x = px * supersample + sx, y = py * supersample + sy;
          const size_t i = static_cast<size_t>(y) * w + x;
          // Cells inside the letters have distance 0, which is why the outline share includes the
          // fill.
          if (std::sqrt(to_inside[i]) <= outline_fine) outline += cell;
          if (!inside[i]) continue;
          fill += cell;
          const double d = std::sqrt(to_outside[i]);
          // Cells deeper than the bevel count as fill but add no light, which pulls the pixel
          // towards the flat face's 0.
          if (d >= bevel_fine) continue;
          // The bevel slopes down towards the nearest edge; its outward normal is minus the depth gradient.
          const double gx = depth(x + 1, y) - depth(x - 1, y), gy = depth(x, y + 1) - depth(x, y - 1);
          const double g = std::hypot(gx, gy);
          // On a ridge the depths on both sides cancel and no direction is left, so the cell adds
          // nothing and the division by zero is avoided.
          if (g > 1e-9) light += cell * (-(gx * lx + gy * ly) / g);
        }
      }
      const size_t i = static_cast<size_t>(py) * shape.width + px;
      shape.fill[i] = static_cast<float>(fill);
      shape.outline[i] = static_cast<float>(outline);
      // Dividing by the fill keeps a partly covered pixel as bright as its bevel: half covered
      // with every cell at 0.8 gives 0.4 / 0.5 = 0.8.
      shape.light[i] = static_cast<float>(fill > 0 ? light / fill : 0.0);
    }
  }
  return shape;
}

// faces must hold 32 colours, and the palette needs room for 4 entries from outline and 128 from
// fill.
void SetLetteringColours(Picture* picture, const Lettering& lettering, Rgb outline, const std::vector<Rgb>& faces) {
  for (int level = 0; level < 4; ++level) picture->palette[lettering.outline + level] = Scale(outline, (level + 1) / 4.0);
  for (int g = 0; g < 32; ++g) {
    const Rgb face = faces[g];
    picture->palette[lettering.fill + 4 * g + 0] = Mix(face, outline, 0.5);
    picture->palette[lettering.fill + 4 * g + 1] = Scale(face, 0.6);
    picture->palette[lettering.fill + 4 * g + 2] = face;
    picture->palette[lettering.fill + 4 * g + 3] = Mix(face, {63, 63, 63}, 0.6);
  }
}

int LetteringIndex(const ShadedShape& shape, size_t i, const Lettering& lettering, int g, float outline_threshold) {
  // The fill is tested before the outline because the outline share is high inside the letters as
  // well.
  if (shape.fill[i] >= 0.55f) {
    const int level = shape.light[i] > 0.3f ? 3 : shape.light[i] < -0.3f ? 1 : 2;
    return lettering.fill + 4 * g + level;
  }
  if (shape.fill[i] >= 0.2f) return lettering.fill + 4 * g;
  // A share of 0.6 gives shade 2; a full share would give 4, so it is capped at 3.
  if (shape.outline[i] > outline_threshold) return lettering.outline + std::min(3, static_cast<int>(shape.outline[i] * 4.0f));
  return -1;
}

// The file must already reach to the end of the slot; nothing is resized here.
void StorePicture(const Picture& picture, int slot, const std::string& header, std::vector<uint8_t>* file) {
  uint8_t* base = file->data() + static_cast<size_t>(slot) * kSlotBytes;
  std::memset(base, 0, kPaletteOffset);
  // A longer header is cut off so that it cannot run into the palette.
  std::memcpy(base, header.data(), std::min<size_t>(header.size(), kPaletteOffset));
  auto component = [](double v) { return static_cast<uint8_t>(std::clamp<long>(std::lround(v), 0, 63)); };
  for (int i = 0; i < 256; ++i) {
    base[kPaletteOffset + 3 * i] = component(picture.palette[i].r);
    base[kPaletteOffset + 3 * i + 1] = component(picture.palette[i].g);
    base[kPaletteOffset + 3 * i + 2] = component(picture.palette[i].b);
  }
  std::memcpy(base + kPixelOffset, picture.pixels.data(), picture.pixels.size());
}

std::vector<uint16_t> BobStamps(const std::vector<uint8_t>& path_file, int variant) {
  const BobVariant& v = kBobVariants[variant - 1];
  std::vector<uint16_t> stamps;
  const size_t base = static_cast<size_t>(v.path.first_record) * catalogue::kRecordBytes;
  const uint32_t count = v.steps * v.stamps_per_step;
  // first_entry and count are in entries of two bytes, low byte first, counted from the start of
  // the path's first record.
  for (uint32_t e = v.first_entry; e < v.first_entry + count; ++e) {
    const size_t at = base + 2 * static_cast<size_t>(e);
    const unsigned entry = path_file[at] | (path_file[at + 1] << 8);
    // The sum wraps to 16 bits: entry 10 with an addend of -20 gives 65526, and StampBob wraps
    // back to 0 ten pixels further on.
    stamps.push_back(static_cast<uint16_t>(entry + static_cast<unsigned>(v.addend)));
  }
  return stamps;
}

void StampBob(const uint8_t* mask, int mask_pitch, uint16_t offset, int subtract, uint8_t* screen) {
  for (int r = 0; r < kBobSize; ++r) {
    for (int c = 0; c < kBobSize; ++c) {
      if (!mask[r * mask_pitch + c]) continue;
      // Only the linear offset counts, so a bob that crosses the right edge continues at the left,
      // one row lower.
      const unsigned a = (offset + 320u * r + c) & 0xFFFFu;
      // 320 x 200 pixels are 64000 bytes; offsets from there to 65535 lie outside the screen
      // buffer and are skipped.
      if (a >= 64000u) continue;
      screen[a] = screen[a] == 0 ? 255 : static_cast<uint8_t>(screen[a] - subtract);
    }
  }
}

}  // namespace art
