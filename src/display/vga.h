// The VGA adapter as the show uses it: 256 KB of video memory in four planes, the chained mode 13h window, the
// unchained four-plane view with map mask and display start, the DAC with its read and write indexes, the few
// registers that the unchained mode set changes, the 80 x 25 text screen, and the retrace.
//
// Every byte of video memory and every port access goes through these procedures, so the machine profile can
// charge it; nothing else in the show touches the adapter.
#pragma once
#include <array>
#include <cstdint>

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr uint32_t kScreenBytes = 64000;
// The picture's rows in bands of eight, for what an output keeps of the bands that did not change.
constexpr int kRowBandRows = 8;
constexpr int kRowBands = kScreenHeight / kRowBandRows;
constexpr uint32_t kRowBandBytes = kRowBandRows * kScreenWidth;
constexpr uint32_t kPlaneBytes = 65536;
constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;

enum class DisplayView : uint8_t { Text, Chained, Unchained };

struct TextCell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
};

// Video memory: four planes of 64 KB. In the chained view the processor's 64 KB window is kept as the first
// 64 KB of this array, linearly; the show never switches views while keeping content, so how chained pixels
// would sit in the planes does not matter.
extern uint8_t VideoMemory[4 * kPlaneBytes];

struct DacState {
  std::array<uint8_t, 768> entries{};  // 6-bit red, green, blue per entry
  uint8_t write_index = 0, write_component = 0;
  uint8_t read_index = 0, read_component = 0;
};
extern DacState Dac;

struct VgaRegisters {
  uint8_t sequencer_index = 0;
  std::array<uint8_t, 5> sequencer{};
  uint8_t graphics_index = 0;
  std::array<uint8_t, 9> graphics{};
  uint8_t crtc_index = 0;
  std::array<uint8_t, 25> crtc{};
  bool text_mode = true;          // mode 3 rather than mode 13h
  uint16_t shown_start = 0;       // the display start latched at the last retrace
};
extern VgaRegisters Vga;

extern TextCell TextScreen[kTextRows][kTextColumns];
struct TextCursor {
  int column = 0, row = 0;  // 0-based
  uint8_t attribute = 0x07;
};
extern TextCursor Cursor;

// Standard BIOS tables.
extern const std::array<uint8_t, 768> DefaultPalette;   // mode 13h
extern const std::array<uint8_t, 192> TextPalette;      // the 64-entry text colour table
extern const std::array<uint8_t, 16> TextColourDac;     // text colour c is shown with DAC entry TextColourDac[c]

// BIOS video functions.
void SetGraphicsMode();                       // INT 10h AX=0013h
void SetTextMode();                           // INT 10h AX=0003h
void SetPaletteEntry(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue);  // INT 10h AX=1010h
void SetPaletteBlock(const uint8_t* table);   // INT 10h AX=1012h, 256 entries from 768 bytes

// Ports. A word write to port p is a byte to p and a byte to p + 1.
void OutByte(uint16_t port, uint8_t value);
void OutWord(uint16_t port, uint16_t value);
uint8_t InByte(uint16_t port);

// Register programming of the unchained view.
void SetUnchainedMode();
void SetMapMask(uint8_t mask);          // word write to 3C4h: index 02h, then the mask
void SetDisplayStart(uint8_t high);     // word write to 3D4h: index 0Ch, then the high byte

// Retrace waits (input status port 3DAh, bit 3).
void WaitRetrace();        // returns at the start of a vertical retrace
void WaitRetraceStart();   // returns at the start of a fresh retrace, never inside the one in progress

// The processor's window at A000h, chained view.
uint8_t ReadScreen(uint16_t offset);
void WriteScreen(uint16_t offset, uint8_t value);
void CopyToScreen(uint16_t offset, const uint8_t* source, uint32_t count);  // rep movsw; wraps at 64 KB
void FillScreen(uint16_t offset, uint8_t value, uint32_t count);           // rep stosw; wraps at 64 KB
// The call of a pixel procedure (PutPixel, GetPixel) on top of its byte access.
void ChargePixelCall();

// The processor's window, unchained view: the byte goes to window offset in every plane of the map mask.
void WritePlanes(uint16_t window_offset, uint8_t value);

// What the monitor shows: the view, and for the graphics views the 64,000 colour indices of the picture.
DisplayView ShownView();
// Writes the 64,000 indices (the chained window or the page at the shown start) over `pixels`; true when they
// were there already. band_changed[b]: whether any of the rows of band b was not.
bool ComposeShownPixels(uint8_t* pixels, bool* band_changed);
// At each retrace: the display start written since takes effect.
void LatchRetrace();

// Back to text mode with an empty screen and cleared video memory; for hosts and tests.
void ResetVga();
// The state at program start: text mode, the DOS prompt from which the program was started on the top row.
void ShowDosPrompt();
