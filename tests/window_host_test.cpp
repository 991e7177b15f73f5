// The window host's parts that need no display: the picture's place and scaling, the key translation with the
// typematic repeat, and the screenshot names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

#include "display/vga.h"
#include "host/screenshot.h"
#include "host/sdl_keys.h"
#include "host/sharp_scaler.h"
#include "support/test_support.h"

namespace {

// Every row of a source picture of this size, whole.
std::vector<SharpScaler::Run> AllRows(int width, int height) {
  std::vector<SharpScaler::Run> runs;
  for (int row = 0; row < height; ++row) runs.push_back({row, 0, width});
  return runs;
}

struct Layout {
  int source_width, source_height, window_width, window_height;
  bool integer_scale;
};

constexpr Layout kLayouts[] = {
    {320, 200, 960, 720, false},  {320, 200, 1000, 750, false}, {320, 200, 1920, 1080, false},
    {320, 200, 1280, 720, false}, {320, 200, 700, 900, false},  {640, 400, 960, 720, false},
    {640, 400, 2560, 1440, false}, {320, 200, 100, 60, false},  {320, 200, 960, 720, true},
    {320, 200, 1920, 1080, true}, {640, 400, 960, 720, true},   {640, 400, 1920, 1200, true},
};

std::string Describe(const Layout& l) {
  return std::to_string(l.source_width) + "x" + std::to_string(l.source_height) + " in " +
         std::to_string(l.window_width) + "x" + std::to_string(l.window_height) + (l.integer_scale ? " integer" : "");
}

TEST(WindowScaler, PictureIsCentredAndFourThreeOrWholeSteps) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(Describe(l));
    SharpScaler scaler;
    scaler.Configure(l.source_width, l.source_height, l.window_width, l.window_height, l.integer_scale);
    const PictureRect& r = scaler.Rect();
    EXPECT_LE(r.x + r.width, l.window_width);
    EXPECT_LE(r.y + r.height, l.window_height);
    EXPECT_LE(std::abs(2 * r.x + r.width - l.window_width), 1);
    EXPECT_LE(std::abs(2 * r.y + r.height - l.window_height), 1);
    const PictureRect area = FitFourThree(l.window_width, l.window_height);
    EXPECT_TRUE(area.width == l.window_width || area.height == l.window_height);
    EXPECT_LE(std::abs(area.width * 3 - area.height * 4), 4);
    if (l.integer_scale) {
      EXPECT_EQ(r.width % l.source_width, 0);
      EXPECT_EQ(r.height % l.source_height, 0);
      EXPECT_LE(r.width, area.width);
      EXPECT_LE(r.height, area.height);
      EXPECT_GT(r.width + l.source_width, area.width);  // the largest whole step that fits
      EXPECT_GT(r.height + l.source_height, area.height);
    } else {
      EXPECT_EQ(r.width, area.width);
      EXPECT_EQ(r.height, area.height);
    }
  }
}

// Every source pixel gets the same number of unblended output pixels, give or take one, and blends only ever
// mix neighbours; with integer scaling there is no blend at all.
TEST(WindowScaler, NoPixelIsWiderThanItsNeighbours) {
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(Describe(l));
    SharpScaler scaler;
    scaler.Configure(l.source_width, l.source_height, l.window_width, l.window_height, l.integer_scale);
    const bool upscaled = scaler.Rect().width >= l.source_width && scaler.Rect().height >= l.source_height;
    for (const auto* taps : {&scaler.Columns(), &scaler.Rows()}) {
      const int source = taps == &scaler.Columns() ? l.source_width : l.source_height;
      std::vector<int> pure(static_cast<size_t>(source), 0);
      int previous = 0;
      for (const SharpScaler::Tap& tap : *taps) {
        EXPECT_GE(tap.first, previous);
        previous = tap.first;
        EXPECT_LT(tap.weight, 256u);
        if (tap.weight == 0) {
          ++pure[tap.first];
        } else {
          EXPECT_FALSE(l.integer_scale);
          EXPECT_EQ(tap.second, tap.first + 1);
        }
      }
      if (!upscaled) continue;
      const auto [least, most] = std::minmax_element(pure.begin() + 1, pure.end() - 1);  // edges may be clipped
      EXPECT_LE(*most - *least, 1);
      EXPECT_GE(*least, 1);
    }
  }
}

// Scaling only what changed gives the same window as scaling everything, and writes no further than it must:
// the window pixels of the changed ones, widened to whole cache lines (16 pixels) on each side.
TEST(WindowScaler, ChangedPartGivesTheSameWindowAsAFullScale) {
  std::mt19937 random(7);
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(Describe(l));
    SharpScaler scaler;
    scaler.Configure(l.source_width, l.source_height, l.window_width, l.window_height, l.integer_scale);
    const size_t pixels = static_cast<size_t>(l.source_width) * l.source_height;
    std::vector<uint32_t> source(pixels);
    for (uint32_t& p : source) p = static_cast<uint32_t>(random());
    const std::vector<SharpScaler::Run> all = AllRows(l.source_width, l.source_height);
    std::vector<uint32_t> window(static_cast<size_t>(l.window_width) * l.window_height, 0);
    std::vector<PictureRect> written;
    const PictureRect full = scaler.Scale(source.data(), all, window.data(), l.window_width, &written);
    const PictureRect& r = scaler.Rect();
    EXPECT_EQ(full.x, r.x);
    EXPECT_EQ(full.y, r.y);
    EXPECT_EQ(full.width, r.width);
    EXPECT_EQ(full.height, r.height);
    // The bars stay black.
    for (int y = 0; y < l.window_height; ++y) {
      for (int x = 0; x < l.window_width; ++x) {
        if (x < r.x || x >= r.x + r.width || y < r.y || y >= r.y + r.height) {
          ASSERT_EQ(window[static_cast<size_t>(y) * l.window_width + x], 0u) << x << "," << y;
        }
      }
    }

    // A small block of pixels changes.
    std::vector<SharpScaler::Run> changed;
    const int left = l.source_width / 3, top = l.source_height / 2;
    for (int y = top; y < top + 3; ++y) {
      changed.push_back({y, left, left + 5});
      for (int x = left; x < left + 5; ++x) source[static_cast<size_t>(y) * l.source_width + x] = static_cast<uint32_t>(random());
    }
    const PictureRect part = scaler.Scale(source.data(), changed, window.data(), l.window_width, &written);
    std::vector<uint32_t> expected(window.size(), 0);
    scaler.Scale(source.data(), all, expected.data(), l.window_width, &written);
    EXPECT_EQ(window, expected);
    EXPECT_GT(part.width, 0);
    EXPECT_LE(part.width, (5 + 2) * r.width / l.source_width + 2 + 2 * 15);
    EXPECT_LE(part.height, (3 + 2) * r.height / l.source_height + 2);
  }
}

TEST(WindowScaler, WholeStepsRepeatPixelsExactly) {
  SharpScaler scaler;
  scaler.Configure(320, 200, 1920, 1080, true);  // 4 x 5 blocks of 1280 x 1000
  ASSERT_EQ(scaler.Rect().width, 1280);
  ASSERT_EQ(scaler.Rect().height, 1000);
  std::vector<uint32_t> source(64000);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint32_t>(i * 2654435761u);
  std::vector<uint32_t> window(1920 * 1080);
  std::vector<PictureRect> written;
  scaler.Scale(source.data(), AllRows(320, 200), window.data(), 1920, &written);
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 1280; ++x)
      ASSERT_EQ(window[static_cast<size_t>(y + 40) * 1920 + x + 320], source[(y / 5) * 320 + x / 4]) << x << "," << y;
}

// Keys.

SDL_Event KeyDown(SDL_Keycode key, uint16_t modifiers = KMOD_NONE, bool repeat = false) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = static_cast<SDL_Scancode>(key & 0x1FF);  // one physical key per key code
  event.key.keysym.mod = modifiers;
  event.key.repeat = repeat;
  return event;
}

SDL_Event KeyUp(SDL_Keycode key) {
  SDL_Event event = KeyDown(key);
  event.type = SDL_KEYUP;
  return event;
}

SDL_Event Text(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::strncpy(event.text.text, text, sizeof event.text.text - 1);
  return event;
}

// What a key typed into the window puts into the keyboard buffer: its key-down and, as SDL sends it, the text.
struct TypedKey {
  const char* what;
  SDL_Keycode key;
  uint16_t modifiers;
  const char* text;  // the text event that SDL sends after the key-down, or nullptr
  std::vector<PcKeyPress> presses;
  HostKey host_key;
};

TEST(WindowKeys, EachKeyArrivesOnceAsThePcDeliveredIt) {
  const TypedKey keys[] = {
      {"y", SDLK_y, KMOD_NONE, "y", {{'y', 0x15}}, HostKey::None},
      {"Y", SDLK_y, KMOD_LSHIFT, "Y", {{'Y', 0x15}}, HostKey::None},
      {"6", SDLK_6, KMOD_NONE, "6", {{'6', 0x07}}, HostKey::None},
      {"!", SDLK_1, KMOD_LSHIFT, "!", {{'!', 0x02}}, HostKey::None},
      {"space", SDLK_SPACE, KMOD_NONE, " ", {{' ', 0x39}}, HostKey::None},
      {"keypad 8 with Num Lock", SDLK_KP_8, KMOD_NUM, "8", {{'8', 0x09}}, HostKey::None},
      {"a umlaut", SDLK_QUOTE, KMOD_NONE, "\xC3\xA4", {{0x84, 0}}, HostKey::None},
      {"sharp s", SDLK_MINUS, KMOD_NONE, "\xC3\x9F", {{0xE1, 0}}, HostKey::None},
      {"euro sign (not in code page 437)", SDLK_e, KMOD_MODE, "\xE2\x82\xAC", {}, HostKey::None},
      {"Enter", SDLK_RETURN, KMOD_NONE, nullptr, {{0x0D, 0x1C}}, HostKey::None},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, nullptr, {{0x0D, 0x1C}}, HostKey::None},
      {"Esc", SDLK_ESCAPE, KMOD_NONE, nullptr, {{0x1B, 0x01}}, HostKey::None},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, nullptr, {{0x08, 0x0E}}, HostKey::None},
      {"Tab", SDLK_TAB, KMOD_NONE, nullptr, {{0x09, 0x0F}}, HostKey::None},
      {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, nullptr, {{0, 0x0F}}, HostKey::None},
      {"F1", SDLK_F1, KMOD_NONE, nullptr, {{0, 0x3B}}, HostKey::None},
      {"F10", SDLK_F10, KMOD_NONE, nullptr, {{0, 0x44}}, HostKey::None},
      {"Shift+F1", SDLK_F1, KMOD_LSHIFT, nullptr, {{0, 0x54}}, HostKey::None},
      {"Ctrl+F1", SDLK_F1, KMOD_LCTRL, nullptr, {{0, 0x5E}}, HostKey::None},
      {"Alt+F10", SDLK_F10, KMOD_LALT, nullptr, {{0, 0x71}}, HostKey::None},
      {"Up", SDLK_UP, KMOD_NONE, nullptr, {{0, 0x48}}, HostKey::None},
      {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, nullptr, {{0, 0x51}}, HostKey::None},
      {"Del", SDLK_DELETE, KMOD_NONE, nullptr, {{0, 0x53}}, HostKey::None},
      {"keypad 8 without Num Lock", SDLK_KP_8, KMOD_NONE, nullptr, {{0, 0x48}}, HostKey::None},
      {"Alt+x (SDL sends its text too)", SDLK_x, KMOD_LALT, "x", {{0, 0x2D}}, HostKey::None},
      {"Alt+1", SDLK_1, KMOD_LALT, "1", {{0, 0x78}}, HostKey::None},
      {"Ctrl+c", SDLK_c, KMOD_LCTRL, nullptr, {{0x03, 0x2E}}, HostKey::None},
      {"Ctrl+1 (nothing on the PC)", SDLK_1, KMOD_LCTRL, nullptr, {}, HostKey::None},
      {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, nullptr, {}, HostKey::None},
      {"AltGr+q", SDLK_q, KMOD_MODE, "@", {{'@', 0x03}}, HostKey::None},
      {"Alt+Enter", SDLK_RETURN, KMOD_LALT, nullptr, {}, HostKey::FullScreen},
      {"Pause", SDLK_PAUSE, KMOD_NONE, nullptr, {}, HostKey::Pause},
      {"Alt+Pause", SDLK_PAUSE, KMOD_LALT, nullptr, {}, HostKey::Pause},
      {"Ctrl+F5", SDLK_F5, KMOD_LCTRL, nullptr, {}, HostKey::Screenshot},
      {"Ctrl+F8", SDLK_F8, KMOD_LCTRL, nullptr, {}, HostKey::Mute},
  };
  for (const TypedKey& k : keys) {
    SCOPED_TRACE(k.what);
    KeyTranslator translator;
    std::vector<PcKeyPress> presses;
    HostKey host_key = HostKey::None;
    for (const SDL_Event& event : {KeyDown(k.key, k.modifiers), Text(k.text ? k.text : ""), KeyUp(k.key)}) {
      if (event.type == SDL_TEXTINPUT && !k.text) continue;
      const KeyTranslator::Result result = translator.OnEvent(event, 0);
      presses.insert(presses.end(), result.presses.begin(), result.presses.end());
      if (result.host_key != HostKey::None) host_key = result.host_key;
    }
    EXPECT_EQ(presses, k.presses);
    EXPECT_EQ(host_key, k.host_key);
  }
}

TEST(WindowKeys, HeldKeyRepeatsAtTheTypematicRateNotTheWindowSystems) {
  KeyTranslator translator;
  translator.OnEvent(KeyDown(SDLK_y), 0);
  EXPECT_EQ(translator.OnEvent(Text("y"), 0).presses.size(), 1u);
  // The window system's own repeats give nothing.
  EXPECT_TRUE(translator.OnEvent(KeyDown(SDLK_y, KMOD_NONE, true), 300'000'000).presses.empty());
  EXPECT_TRUE(translator.OnEvent(Text("y"), 300'000'000).presses.empty());
  EXPECT_FALSE(translator.NextRepeat(kRepeatDelayNs - 1));
  EXPECT_EQ(translator.NextRepeat(kRepeatDelayNs), (PcKeyPress{'y', 0x15}));
  EXPECT_FALSE(translator.NextRepeat(kRepeatDelayNs + kRepeatPeriodNs - 1));
  // A second behind: the presses of that second come one after another.
  int repeats = 0;
  while (translator.NextRepeat(kRepeatDelayNs + 1'000'000'000)) ++repeats;
  EXPECT_EQ(repeats, 10);  // 10.9 a second
  translator.OnEvent(KeyUp(SDLK_y), 2'000'000'000);
  EXPECT_FALSE(translator.NextRepeat(10'000'000'000));

  // Keys without a character repeat too; a host key does not; letting go of another key changes nothing.
  translator.OnEvent(KeyDown(SDLK_DOWN), 0);
  translator.OnEvent(KeyUp(SDLK_LSHIFT), 0);
  EXPECT_EQ(translator.NextRepeat(kRepeatDelayNs), (PcKeyPress{0, 0x50}));
  translator.ReleaseAll();
  EXPECT_FALSE(translator.NextRepeat(kRepeatDelayNs + kRepeatPeriodNs));
  translator.OnEvent(KeyDown(SDLK_F5, KMOD_LCTRL), 0);
  EXPECT_FALSE(translator.NextRepeat(10'000'000'000));
}

// Screenshots.

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char day[16];
  std::strftime(day, sizeof day, "%Y%m%d", &local);
  return day;
}

TEST(WindowScreenshot, CountsUpAndNeverOverwrites) {
  const FrameRecord frame;  // the text screen, blank
  const std::string folder = MakeTempDir();
  const std::string first = folder + "/skyward-" + Today() + "-001.png";
  std::ofstream(first) << "keep me";
  std::string name, error;
  ASSERT_TRUE(SaveScreenshot(folder, frame, &name, &error)) << error;
  EXPECT_EQ(name, folder + "/skyward-" + Today() + "-002.png");
  EXPECT_EQ(ReadTextFile(first), "keep me");
  const std::string png = ReadTextFile(name);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  ASSERT_TRUE(SaveScreenshot(folder, frame, &name, &error)) << error;
  EXPECT_EQ(name, folder + "/skyward-" + Today() + "-003.png");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().extension(), ".png");
    ++files;
  }
  EXPECT_EQ(files, 3);
  std::filesystem::remove_all(folder);
}

TEST(WindowScreenshot, UnwritableFolderIsAClearError) {
  std::string name, error;
  EXPECT_FALSE(SaveScreenshot("/nonexistent-folder", FrameRecord{}, &name, &error));
  EXPECT_NE(error.find("/nonexistent-folder/skyward-"), std::string::npos) << error;
}

}  // namespace
