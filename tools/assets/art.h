// The show's pictures and bob paths, drawn by code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// skyward.002: twelve picture slots of 507 records (32-byte header, palette at byte 32, pixels at byte 800).
std::vector<uint8_t> DrawPictureFile(const std::string& glyph_font_path);
// skyward.001: the five bob paths at the records that the shade bobs read.
std::vector<uint8_t> DrawPathFile();
// PNG previews of the twelve pictures (each with the palette it is shown with) and a contact sheet.
bool WritePicturePreviews(const std::vector<uint8_t>& picture_file, const std::string& folder,
                          std::string* error);
// The program's icon, from the intro picture, at each size: folder/NxN/apps/skyward.png (the hicolor layout).
constexpr int kIconSizes[] = {48, 128, 256};
bool WriteIcons(const std::vector<uint8_t>& picture_file, const std::string& folder, std::string* error);
