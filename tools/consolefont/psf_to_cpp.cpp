// Turns a PSF1 console font (gzip-compressed, as Debian ships them) into the C++ table of the text screen's
// 8 x 16 font: one glyph for each character code, looked up through the font's Unicode table.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: psf-to-cpp FONT.psf.gz OUTPUT.cpp\n");
    return 64;
  }
  gzFile in = gzopen(argv[1], "rb");
  if (!in) {
    std::fprintf(stderr, "psf-to-cpp: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  int got;
  while ((got = gzread(in, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + got);
  gzclose(in);

  // PSF1: 36h 04h, mode (bit 0: 512 glyphs, bit 1: Unicode table), bytes per glyph.
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04 || data[3] != 16 || !(data[2] & 0x02)) {
    std::fprintf(stderr, "psf-to-cpp: %s is not an 8 x 16 PSF1 font with a Unicode table\n", argv[1]);
    return 1;
  }
  const size_t glyphs = (data[2] & 0x01) ? 512 : 256;
  const size_t table = 4 + glyphs * 16;
  std::map<unsigned, size_t> glyph_of;  // Unicode code point -> glyph
  size_t glyph = 0;
  for (size_t at = table; at + 1 < data.size() && glyph < glyphs; at += 2) {
    const unsigned code = data[at] | data[at + 1] << 8;
    if (code == 0xFFFF)
      ++glyph;
    else if (code != 0xFFFE && !glyph_of.count(code))
      glyph_of[code] = glyph;
  }

  FILE* out = std::fopen(argv[2], "w");
  if (!out) return 1;
  std::fprintf(out, "// Generated from %s by psf-to-cpp. Character codes 32..126; the others are blank.\n", argv[1]);
  std::fprintf(out, "#include <cstdint>\n\nextern const uint8_t ConsoleFont[256][16];\n");
  std::fprintf(out, "const uint8_t ConsoleFont[256][16] = {\n");
  for (unsigned code = 0; code < 256; ++code) {
    std::fprintf(out, "  {");
    const auto found = glyph_of.find(code);
    for (int row = 0; row < 16; ++row) {
      const uint8_t bits = (code >= 32 && code < 127 && found != glyph_of.end()) ? data[4 + found->second * 16 + row] : 0;
      std::fprintf(out, "0x%02X%s", bits, row < 15 ? "," : "");
    }
    std::fprintf(out, "},\n");
  }
  std::fprintf(out, "};\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
