// skyward-assets: writes the show's four data files, and on request previews of every picture and module.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "art.h"
#include "data/catalogue.h"
#include "music.h"

namespace {

// Turns the command line into data files on disk. main reads the options, renders the pictures
// from the font, composes both modules in memory, and then hands the results to WriteFile one by
// one. The same picture and module bytes are used again for the optional icons and previews, so
// these show exactly what was written. Exit codes are 64 for bad usage, 1 for a failed step and 0
// for success.
bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::path temporary = path;
  // The temporary name sits beside the target, so the rename stays within one folder and a failed
  // write leaves an existing file at path untouched.
  temporary += ".tmp";
  {
    // The inner block closes the stream before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "skyward-assets: %s\n", problem);
  std::fprintf(stderr, "usage: skyward-assets --font TTF --out DIR [--icons DIR] [--preview DIR]\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  std::string font, out, icons, preview;
  for (int i = 1; i < argc; ++i) {
    // Takes the argument after the current option and advances i past it, so the loop doesn't read
    // the value as an option. Returns false when the option comes last.
    auto value = [&](std::string& target) {
      if (i + 1 >= argc) return false;
      target = argv[++i];
      return true;
    };
    if (!std::strcmp(argv[i], "--font")) {
      if (!value(font)) return Usage("--font needs a file");
    } else if (!std::strcmp(argv[i], "--out")) {
      if (!value(out)) return Usage("--out needs a folder");
    } else if (!std::strcmp(argv[i], "--icons")) {
      if (!value(icons)) return Usage("--icons needs a folder");
    } else if (!std::strcmp(argv[i], "--preview")) {
      if (!value(preview)) return Usage("--preview needs a folder");
    } else {
      return Usage((std::string("unknown option ") + argv[i]).c_str());
    }
  }
  if (font.empty() || out.empty()) return Usage(nullptr);

  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  // Runs before any data file is written, so a bad font leaves the old files in place.
  const std::vector<uint8_t> pictures = DrawPictureFile(font);
  if (pictures.empty()) {
    std::fprintf(stderr, "skyward-assets: cannot render the glyphs from %s\n", font.c_str());
    return 1;
  }
  const std::vector<uint8_t> first_module = ComposeFirstModule();
  const std::vector<uint8_t> second_module = ComposeSecondModule();
  const std::filesystem::path dir(out);
  // The chain stops at the first failure; files written before it stay replaced.
  if (!WriteFile(dir / catalogue::kPathFile, DrawPathFile()) || !WriteFile(dir / catalogue::kPictureFile, pictures) ||
      !WriteFile(dir / catalogue::kFirstModuleFile, first_module) ||
      !WriteFile(dir / catalogue::kSecondModuleFile, second_module)) {
    std::fprintf(stderr, "skyward-assets: cannot write the data files into %s\n", out.c_str());
    return 1;
  }

  std::string error;
  if (!icons.empty() && !WriteIcons(pictures, icons, &error)) {
    std::fprintf(stderr, "skyward-assets: %s\n", error.c_str());
    return 1;
  }

  if (!preview.empty()) {
    std::filesystem::create_directories(preview, ec);
    const std::filesystem::path pdir(preview);
    if (!WritePicturePreviews(pictures, preview, &error) ||
        !RenderModuleWav(first_module, (pdir / catalogue::kFirstModuleFile).string() + ".wav", 44100, &error) ||
        !RenderModuleWav(second_module, (pdir / catalogue::kSecondModuleFile).string() + ".wav", 44100, &error)) {
      std::fprintf(stderr, "skyward-assets: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
