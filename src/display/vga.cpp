// The adapter's memory, ports and BIOS modes.
#include "display/vga.h"

#include <algorithm>
#include <iterator>
#include <bit>
#include <cstring>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "display/console.h"
#include "platform/clock.h"
#include "platform/machine.h"

uint8_t VideoMemory[4 * kPlaneBytes];
DacState Dac;
VgaRegisters Vga;
TextCell TextScreen[kTextRows][kTextColumns];
TextCursor Cursor;

namespace {

constexpr uint8_t kSequencerMapMask = 0x02, kSequencerMemoryMode = 0x04;
constexpr uint8_t kGraphicsMode = 0x05, kGraphicsMisc = 0x06;
constexpr uint8_t kCrtcStartHigh = 0x0C, kCrtcStartLow = 0x0D, kCrtcUnderline = 0x14, kCrtcModeControl = 0x17;

void ChargePort() { ChargeNs(Machine->port_ns); }

void WriteDacComponent(uint8_t value) {
  Dac.entries[3 * Dac.write_index + Dac.write_component] = value & 0x3F;
  if (++Dac.write_component == 3) {
    Dac.write_component = 0;
    ++Dac.write_index;
  }
}

uint8_t ReadDacComponent() {
  const uint8_t value = Dac.entries[3 * Dac.read_index + Dac.read_component];
  if (++Dac.read_component == 3) {
    Dac.read_component = 0;
    ++Dac.read_index;
  }
  return value;
}

// A port write without its cost: the word form is one OUT with two byte effects.
void PortWrite(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C4: Vga.sequencer_index = value; break;
    case 0x3C5: if (Vga.sequencer_index < Vga.sequencer.size()) Vga.sequencer[Vga.sequencer_index] = value; break;
    case 0x3CE: Vga.graphics_index = value; break;
    case 0x3CF: if (Vga.graphics_index < Vga.graphics.size()) Vga.graphics[Vga.graphics_index] = value; break;
    case 0x3D4: Vga.crtc_index = value; break;
    case 0x3D5: if (Vga.crtc_index < Vga.crtc.size()) Vga.crtc[Vga.crtc_index] = value; break;
    case 0x3C7: Dac.read_index = value; Dac.read_component = 0; break;
    case 0x3C8: Dac.write_index = value; Dac.write_component = 0; break;
    case 0x3C9: WriteDacComponent(value); break;
    default: break;  // 3CAh and every other port: no effect
  }
}

// Block work on the 64 KB window, split where a retrace falls so that its picture shows the block half done.
template <typename Work>
void ChargedBlock(uint16_t offset, uint32_t count, uint32_t unit_ns, Work work) {
  while (count > 0) {
    uint32_t n = UnitsBeforeRetrace(unit_ns, count);
    n = std::min<uint32_t>(n, kPlaneBytes - offset);  // the window wraps at 64 KB
    work(offset, n);
    offset = static_cast<uint16_t>(offset + n);
    count -= n;
    ChargeNs(uint64_t{n} * unit_ns);
  }
}

void ResetRegisters(bool text) {
  Vga.sequencer = {0x03, 0x01, 0x0F, 0x00, static_cast<uint8_t>(text ? 0x02 : 0x0E)};
  Vga.graphics = {0, 0, 0, 0, 0, static_cast<uint8_t>(text ? 0x10 : 0x40), static_cast<uint8_t>(text ? 0x0E : 0x05),
                  0x0F, 0xFF};
  Vga.crtc = {};
  Vga.crtc[kCrtcUnderline] = text ? 0x1F : 0x40;
  Vga.crtc[kCrtcModeControl] = 0xA3;
  Vga.sequencer_index = Vga.graphics_index = Vga.crtc_index = 0;
  Vga.text_mode = text;
  Vga.shown_start = 0;
}

void ClearText() {
  for (auto& row : TextScreen) std::fill(std::begin(row), std::end(row), TextCell{});
}

}  // namespace

void OutByte(uint16_t port, uint8_t value) {
  PortWrite(port, value);
  ChargePort();
}

void OutWord(uint16_t port, uint16_t value) {
  PortWrite(port, static_cast<uint8_t>(value & 0xFF));
  PortWrite(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
  ChargePort();
}

uint8_t InByte(uint16_t port) {
  ChargePort();
  switch (port) {
    case 0x3C5: return Vga.sequencer_index < Vga.sequencer.size() ? Vga.sequencer[Vga.sequencer_index] : 0;
    case 0x3CF: return Vga.graphics_index < Vga.graphics.size() ? Vga.graphics[Vga.graphics_index] : 0;
    case 0x3D5: return Vga.crtc_index < Vga.crtc.size() ? Vga.crtc[Vga.crtc_index] : 0;
    case 0x3C9: return ReadDacComponent();
    default: return 0;  // 3DAh: a retrace is an instant here, so the status bit is never seen set
  }
}

void SetGraphicsMode() {
  ConsoleFlushRow();
  ClearText();
  Cursor.column = Cursor.row = 0;
  std::memset(VideoMemory, 0, sizeof VideoMemory);
  std::copy(DefaultPalette.begin(), DefaultPalette.end(), Dac.entries.begin());
  ResetRegisters(false);
}

void SetTextMode() {
  ConsoleFlushRow();
  ClearText();
  Cursor = TextCursor{};
  Dac.entries.fill(0);
  std::copy(TextPalette.begin(), TextPalette.end(), Dac.entries.begin());
  ResetRegisters(true);
}

void SetPaletteEntry(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue) {
  Dac.entries[3 * entry] = red & 0x3F;
  Dac.entries[3 * entry + 1] = green & 0x3F;
  Dac.entries[3 * entry + 2] = blue & 0x3F;
  ChargeNs(4ull * Machine->port_ns);
}

void SetPaletteBlock(const uint8_t* table) {
  for (int i = 0; i < 768; ++i) Dac.entries[i] = table[i] & 0x3F;
  ChargeNs(769ull * Machine->port_ns);
}

namespace {
// Read, change, write back one indexed register: index port, then its data port.
void ChangeRegister(uint16_t index_port, uint8_t index, uint8_t clear_bits, uint8_t set_bits) {
  OutByte(index_port, index);
  const uint8_t value = InByte(static_cast<uint16_t>(index_port + 1));
  OutByte(static_cast<uint16_t>(index_port + 1), static_cast<uint8_t>((value & ~clear_bits) | set_bits));
}
}  // namespace

void SetUnchainedMode() {
  ChangeRegister(0x3CE, kGraphicsMode, 0x10, 0);         // no host odd/even addressing
  ChangeRegister(0x3CE, kGraphicsMisc, 0x02, 0);         // no chain odd/even
  ChangeRegister(0x3C4, kSequencerMemoryMode, 0x08, 0x04);  // chain 4 off, odd/even disabled
  // 32,768 word writes of 0 over the whole window with all four planes enabled: all 256 KB become 0.
  ChargedBlock(0, kPlaneBytes, Machine->block_fill_ns, [](uint16_t offset, uint32_t n) {
    for (uint32_t plane = 0; plane < 4; ++plane) std::memset(VideoMemory + plane * kPlaneBytes + offset, 0, n);
  });
  ChangeRegister(0x3D4, kCrtcUnderline, 0x40, 0);        // no double-word addressing
  ChangeRegister(0x3D4, kCrtcModeControl, 0, 0x40);      // byte addressing: rows of 80 bytes per plane
}

// The word write to 3C4h with index 02h: the sequencer's index and its map mask register set in one OUT.
void SetMapMask(uint8_t mask) {
  Vga.sequencer_index = kSequencerMapMask;
  Vga.sequencer[kSequencerMapMask] = mask;
  ChargePort();
}

void SetDisplayStart(uint8_t high) { OutWord(0x3D4, static_cast<uint16_t>(kCrtcStartHigh | high << 8)); }

void WaitRetrace() { ClockRetraceWait(); }
void WaitRetraceStart() { ClockRetraceWait(); }

uint8_t ReadScreen(uint16_t offset) {
  ChargeNs(Machine->byte_read_ns);
  return VideoMemory[offset];
}

void WriteScreen(uint16_t offset, uint8_t value) {
  VideoMemory[offset] = value;
  ChargeNs(Machine->byte_write_ns);
}

void CopyToScreen(uint16_t offset, const uint8_t* source, uint32_t count) {
  ChargedBlock(offset, count, Machine->block_move_ns, [&source](uint16_t at, uint32_t n) {
    std::memcpy(VideoMemory + at, source, n);
    source += n;
  });
}

void FillScreen(uint16_t offset, uint8_t value, uint32_t count) {
  ChargedBlock(offset, count, Machine->block_fill_ns,
               [value](uint16_t at, uint32_t n) { std::memset(VideoMemory + at, value, n); });
}

void ChargePixelCall() { ChargeNs(Machine->pixel_call_ns); }

void WritePlanes(uint16_t window_offset, uint8_t value) {
  const uint8_t mask = Vga.sequencer[kSequencerMapMask];
  // One plane, as for a dot: its byte alone, found without a branch on which (the plane changes from one dot
  // to the next, and such branches mostly guess wrong).
  if (const unsigned planes = mask & 0x0Fu; planes && !(planes & (planes - 1))) {
    VideoMemory[std::countr_zero(planes) * kPlaneBytes + window_offset] = value;
  } else {
    for (uint32_t plane = 0; plane < 4; ++plane)
      if (mask & (1u << plane)) VideoMemory[plane * kPlaneBytes + window_offset] = value;
  }
  ChargeNs(Machine->byte_write_ns);
}

DisplayView ShownView() {
  if (Vga.text_mode) return DisplayView::Text;
  return (Vga.crtc[kCrtcModeControl] & 0x40) ? DisplayView::Unchained : DisplayView::Chained;
}

bool ComposeShownPixels(uint8_t* pixels, bool* band_changed) {
  if (ShownView() != DisplayView::Unchained) {
    bool same = true;
    for (int band = 0; band < kRowBands; ++band) {
      uint8_t* out = pixels + band * kRowBandBytes;
      const uint8_t* in = VideoMemory + band * kRowBandBytes;
      band_changed[band] = std::memcmp(out, in, kRowBandBytes) != 0;
      if (band_changed[band]) std::memcpy(out, in, kRowBandBytes);
      same = same && !band_changed[band];
    }
    return same;
  }
  // Pixel (x, y) is the byte of plane x mod 4 at planar address start + 80 y + x div 4: each planar address
  // gives four neighbouring pixels, one from each plane.
  const uint8_t* planes[4] = {VideoMemory, VideoMemory + kPlaneBytes, VideoMemory + 2 * kPlaneBytes,
                              VideoMemory + 3 * kPlaneBytes};
  std::fill(band_changed, band_changed + kRowBands, false);
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint32_t row = Vga.shown_start + 80u * static_cast<uint32_t>(y);
    uint8_t* out = pixels + y * kScreenWidth;
    bool& changed = band_changed[y / kRowBandRows];
#ifdef __SSE2__
    if (row + 80 <= 0x10000) {  // a row that does not wrap at 64 KB: sixteen addresses at a time
      __m128i differs = _mm_setzero_si128();
      for (uint32_t i = 0; i < 80; i += 16) {
        auto load = [&](int plane) {
          return _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[plane] + (row + i)));
        };
        const __m128i p0 = load(0), p1 = load(1), p2 = load(2), p3 = load(3);
        const __m128i low01 = _mm_unpacklo_epi8(p0, p1), high01 = _mm_unpackhi_epi8(p0, p1);
        const __m128i low23 = _mm_unpacklo_epi8(p2, p3), high23 = _mm_unpackhi_epi8(p2, p3);
        const __m128i composed[4] = {_mm_unpacklo_epi16(low01, low23), _mm_unpackhi_epi16(low01, low23),
                                     _mm_unpacklo_epi16(high01, high23), _mm_unpackhi_epi16(high01, high23)};
        __m128i* at = reinterpret_cast<__m128i*>(out + 4 * i);
        for (int k = 0; k < 4; ++k) {
          differs = _mm_or_si128(differs, _mm_xor_si128(_mm_loadu_si128(at + k), composed[k]));
          _mm_storeu_si128(at + k, composed[k]);
        }
      }
      changed = changed || _mm_movemask_epi8(_mm_cmpeq_epi8(differs, _mm_setzero_si128())) != 0xFFFF;
      continue;
    }
#endif
    uint8_t differs = 0;
    for (uint32_t i = 0; i < 320; ++i) {
      const uint8_t index = planes[i % 4][(row + i / 4) & 0xFFFF];
      differs |= out[i] ^ index;
      out[i] = index;
    }
    changed = changed || differs != 0;
  }
  return std::find(band_changed, band_changed + kRowBands, true) == band_changed + kRowBands;
}

void LatchRetrace() {
  Vga.shown_start = static_cast<uint16_t>(Vga.crtc[kCrtcStartHigh] << 8 | Vga.crtc[kCrtcStartLow]);
}

void ResetVga() {
  std::fill(std::begin(VideoMemory), std::end(VideoMemory), uint8_t{0});
  SetTextMode();
  Dac.write_index = Dac.write_component = Dac.read_index = Dac.read_component = 0;
}

void ShowDosPrompt() {
  ResetVga();
  // The program was started from the DOS prompt; the start screen begins on the row below it.
  const std::string command = std::string(kDosPrompt) + "skyward";
  for (size_t i = 0; i < command.size(); ++i) TextScreen[0][i].character = static_cast<uint8_t>(command[i]);
  Cursor.row = 1;
}
