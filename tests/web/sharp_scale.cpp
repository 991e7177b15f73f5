// The window host's picture for the browser tests: a picture fitted into a window of the given size and scaled
// there by the native sharp scaler, as the window shows it.
//
//   web_sharp_scale WINDOW_WIDTH WINDOW_HEIGHT PICTURE SCALED
//
// PICTURE holds RGBA bytes of 320 x 200 or 640 x 400 pixels (the size tells which). Prints the picture's
// rectangle in the window ("x y width height") and writes its pixels to SCALED as RGBA bytes, row by row.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "picture/sharp_scaler.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: web_sharp_scale WINDOW_WIDTH WINDOW_HEIGHT PICTURE SCALED\n");
    return 64;
  }
  const int window_width = std::atoi(argv[1]), window_height = std::atoi(argv[2]);
  std::ifstream in(argv[3], std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const int width = bytes.size() == 320u * 200 * 4 ? 320 : 640, height = width == 320 ? 200 : 400;
  if (window_width <= 0 || window_height <= 0 || bytes.size() != static_cast<size_t>(width) * height * 4) {
    std::fprintf(stderr, "web_sharp_scale: a window size and a picture of 320 x 200 or 640 x 400 RGBA pixels\n");
    return 64;
  }
  std::vector<uint32_t> picture(static_cast<size_t>(width) * height);
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(picture.data()));

  SharpScaler scaler;
  scaler.Configure(width, height, window_width, window_height, false);
  std::vector<SharpScaler::Run> whole;
  for (int row = 0; row < height; ++row) whole.push_back({row, 0, width});
  std::vector<uint32_t> window(static_cast<size_t>(window_width) * window_height);
  std::vector<PictureRect> written;
  scaler.Scale(picture.data(), whole, window.data(), window_width, &written);

  const PictureRect& rect = scaler.Rect();
  std::ofstream out(argv[4], std::ios::binary);
  for (int y = rect.y; y < rect.y + rect.height; ++y)
    out.write(reinterpret_cast<const char*>(&window[static_cast<size_t>(y) * window_width + rect.x]),
              static_cast<std::streamsize>(rect.width) * 4);
  std::printf("%d %d %d %d\n", rect.x, rect.y, rect.width, rect.height);
  return out ? 0 : 1;
}
