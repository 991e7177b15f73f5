// What lies where in the show's data files, in 128-byte records: the effects read by these tables and the
// generator in tools/assets writes by them, so the two cannot drift apart. Self-contained on purpose: the
// generator includes it without the rest of the show.
#pragma once
#include <cstdint>

namespace catalogue {

constexpr uint32_t kRecordBytes = 128;
// A picture: a 32-byte header, its palette from byte 32, its 320 x 200 pixels from byte 800.
constexpr uint32_t kPicturePaletteByte = 32;
constexpr uint32_t kPicturePixelByte = 800;

// The four files: the shade-bob paths, the pictures, and the two modules.
constexpr const char* kPathFile = "skyward.001";
constexpr const char* kPictureFile = "skyward.002";
constexpr const char* kFirstModuleFile = "skyward.003";   // from the dot curve to the third scroll text
constexpr const char* kSecondModuleFile = "skyward.004";  // the end animation

// skyward.002: twelve picture slots of 507 records, a picture in each.
constexpr uint16_t kSlotRecords = 507;
constexpr int kPictureSlots = 12;
constexpr int kFontSlot = 0;
constexpr int kBandSlot = 1;
constexpr int kIntroSlot = 2;
constexpr int kFirstBobSlot = 3;  // variants 1..5 in slots 3..7
constexpr int kWobbleSlot = 8;
constexpr int kFirstEndSlot = 9;  // EndPicture1..3 in slots 9..11
constexpr uint16_t SlotRecord(int slot) { return static_cast<uint16_t>(slot * kSlotRecords); }

// One read: its first record and the number of records.
struct Chunk {
  uint16_t first_record;
  uint16_t records;
};

// The scroller: the font picture into the load buffer (307 records fill it), then the band picture whole;
// rows 37..74 of the band are shown.
constexpr Chunk kFontChunk = {SlotRecord(kFontSlot), 307};
constexpr Chunk kBandChunk = {SlotRecord(kBandSlot), 317};
constexpr int kBandFirstRow = 37;
constexpr int kBandRows = 38;

// The intro picture, in two reads from one open file: the bottom half first (from byte 32,000 of the slot,
// pixels 31,200 on), then the top with the header and the palette.
constexpr Chunk kIntroBottomChunk = {SlotRecord(kIntroSlot) + 250, 260};
constexpr Chunk kIntroTopChunk = {SlotRecord(kIntroSlot), 250};

// The sine wobble: the picture from its header to its last row.
constexpr Chunk kWobbleChunk = {SlotRecord(kWobbleSlot), 500};

// The end animation: the top 400 records (rows 0..156 whole) of each of the three end pictures.
constexpr uint16_t kEndPictureRecords = 400;
constexpr Chunk kEndPictureChunks[3] = {{SlotRecord(kFirstEndSlot), kEndPictureRecords},
                                        {SlotRecord(kFirstEndSlot + 1), kEndPictureRecords},
                                        {SlotRecord(kFirstEndSlot + 2), kEndPictureRecords}};

// The end animation's frames in the order they are shown: a rectangle cut from picture row 0 down of an end
// picture (1..3), drawn at a screen position.
struct EndFrame {
  int picture;
  int source_x, width, height, screen_x, screen_y;
};
constexpr EndFrame kEndFrames[9] = {
    {3, 0, 115, 115, 103, 43}, {3, 121, 69, 119, 126, 40}, {3, 200, 83, 72, 122, 63},
    {2, 0, 85, 107, 107, 58},  {2, 85, 136, 156, 88, 24},  {2, 227, 91, 136, 115, 28},
    {1, 0, 121, 121, 100, 40}, {1, 123, 109, 70, 105, 65}, {1, 231, 78, 81, 129, 60},
};

// The shade bobs: each variant reads the first 62 records of its picture (palette and the 19 x 19 mask in the
// top-left corner) and its path from skyward.001, whose entries are screen offsets less the addend. Variant 2's
// addend moves its trail 18 pixels right, variant 4's moves it 20 rows down.
constexpr uint16_t kBobPictureRecords = 62;
constexpr uint16_t kPathFileRecords = 1561;
struct BobVariant {
  int picture_slot;
  Chunk path;
  uint32_t first_entry;
  uint16_t addend;  // added to every path entry, modulo 65,536
  uint8_t k;        // the subtract amount of a stamp
  uint32_t stamps_per_step;
  uint32_t steps;
};
constexpr BobVariant kBobVariants[5] = {
    {kFirstBobSlot, {522, 148}, 18, 0, 1, 1, 9421},
    {kFirstBobSlot + 1, {0, 279}, 0, 18, 1, 1, 17841},
    {kFirstBobSlot + 2, {375, 279}, 0, 0, 1, 1, 9421},
    {kFirstBobSlot + 3, {1221, 340}, 0, 6400, 3, 1, 21760},
    {kFirstBobSlot + 4, {720, 500}, 0, 0, 5, 4, 8000},
};

}  // namespace catalogue
