// The shown picture as pixels: the graphics views as 320 x 200 colour indices through the DAC, the text screen
// as 640 x 400 pixels in the 8 x 16 console font. Shared by the window, the dumps, screenshots and the recorder.
#pragma once
#include <cstdint>
#include <string>

constexpr int kTextPixelWidth = 640;   // 80 columns of 8 pixels
constexpr int kTextPixelHeight = 400;  // 25 rows of 16 pixels

// A 6-bit DAC component shown at 8 bits: round(v * 255 / 63).
constexpr uint8_t Scale6To8(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }
// DAC entry as 0xAARRGGBB.
uint32_t DacColour(uint8_t entry);
// The text screen with the current DAC; the cursor is drawn when cursor_visible.
void RenderTextScreen(uint32_t* argb, bool cursor_visible);
// CRC-32 (zlib) of what is shown: the text cells, or the 64,000 pixel indices of the graphics picture.
uint32_t ShownCrc();
uint32_t DacCrc();

// PNG files. False with a message.
bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                     const uint8_t* palette6, std::string* error);
bool WriteRgbPng(const std::string& path, const uint32_t* argb, int width, int height, std::string* error);
// The current picture as a PNG: indexed with the DAC for graphics, RGB for the text screen.
bool WriteShownPng(const std::string& path, std::string* error);
