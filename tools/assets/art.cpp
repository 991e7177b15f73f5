// skyward.002: the twelve pictures of the show, each in its 507-record slot.
#include "art.h"

#include "art_common.h"

// Every slot is written into one zeroed, full-size buffer, so bytes that no picture covers stay
// zero. A font that does not load gives an empty vector instead of a partial file.
std::vector<uint8_t> DrawPictureFile(const std::string& glyph_font_path) {
  art::GlyphPen pen(glyph_font_path);
  if (!pen.Valid()) return {};
  std::vector<uint8_t> file(static_cast<size_t>(art::kSlotCount) * art::kSlotBytes, 0);
  auto store = [&](const art::Picture& picture, int slot, const char* name) {
    art::StorePicture(picture, slot, std::string("SKYWARD PICTURE ") + std::to_string(slot) + " " + name, &file);
  };
  // Kept in a variable because the band picture is drawn from the finished font picture.
  const art::Picture font = art::DrawFontPicture(pen);
  store(font, catalogue::kFontSlot, "FONT");
  store(art::DrawBandPicture(font), catalogue::kBandSlot, "BAND");
  store(art::DrawIntroPicture(pen), catalogue::kIntroSlot, "INTRO");
  // Variants count from 1, the table from 0.
  for (int variant = 1; variant <= 5; ++variant)
    store(art::DrawBobPicture(variant), art::kBobVariants[variant - 1].picture_slot, "BOB");
  store(art::DrawWobblePicture(pen), catalogue::kWobbleSlot, "WOBBLE");
  const std::array<art::Picture, 3> end = art::DrawEndPictures();
  for (int i = 0; i < 3; ++i) store(end[i], catalogue::kFirstEndSlot + i, "END");
  return file;
}
