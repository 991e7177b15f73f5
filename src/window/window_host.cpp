// The SDL window host: the picture of every retrace in a window, in step with real time, the keys typed into the
// window in the keyboard buffer, and the music on the audio device.
//
// Real time, the pause, the host's keys and the jumps are the real-time base's (host/real_time_host.h); this
// host polls SDL's events, paints and sends the pictures, and plays the music. The audio device's opening and
// closing hold the show's time.
//
// Drawing: the frame record of each retrace, painted by FramePainter onto SDL's window surface (the plain
// framebuffer, with SDL_HINT_FRAMEBUFFER_ACCELERATION "0", which costs a fraction of the GL path with software
// GL). A picture that did not change is not drawn again; of one that did, only the window pixels of the changed
// source pixels are drawn and sent. The software path has no vertical sync: the picture is drawn before its time
// and sent at its time.
//
// After the program has ended on the text screen, the window goes on showing it with DOS's prompt below it, as the
// monitor did, until a key is pressed or the window is closed.
#include "window/window_host.h"

#include <SDL.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/frame_record.h"
#include "picture/frame_painter.h"
#include "host/real_time_host.h"
#include "host/screenshot.h"
#include "os/os.h"
#include "window/sdl_keys.h"
#include "window/sdl_sound.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"

namespace {

constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 720;
constexpr int kMinimumWidth = 64;
constexpr int kMinimumHeight = 40;
constexpr const char* kTitle = "Skyward";
constexpr const char* kNoDisplay =
    "no display could be opened (is DISPLAY set?); use --headless to run without a window";
constexpr int kExitDisplayLost = 76;  // sysexits' EX_PROTOCOL: the display server broke the connection

class WindowHost;
// The window host while it shows: Xlib ends the process (exit(1), after a line of its own) from inside whichever
// SDL call finds the connection to the X server broken, and the show cannot go on without its display. The
// handler at that exit ends the program the host's way instead.
WindowHost* ShowingHost = nullptr;
void EndIfDisplayLost();

class WindowHost final : public RealTimeHost {
 public:
  WindowHost(const Options& options, std::vector<ScriptedKey> keys, SDL_Window* window)
      : RealTimeHost(options, std::move(keys)), window_(window) {
    if (options.window_width) {
      windowed_width_ = options.window_width;
      windowed_height_ = options.window_height;
    }
    if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
  }

  ~WindowHost() override {
    ShowingHost = nullptr;
    StopStepper();
    sound_.Stop();
    if (canvas_ != window_surface_) SDL_FreeSurface(canvas_);
    SDL_DestroyWindow(window_);
    // The audio subsystem is left to the end of the process (the device is closed already): quitting it joins
    // the ALSA back end's hot-plug thread, which sleeps in 100 ms steps, and Ctrl+C must end the program at once.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }

  int Run() override {
    ShowingHost = this;
    return RealTimeHost::Run();
  }

  // The display went away: a message naming it, the outputs closed whole, --stats, and the code of a lost
  // display, at once (the exit that Xlib began would run SDL's and the player's clean-up against a dead
  // connection).
  [[noreturn]] void EndForLostDisplay() {
    ShowingHost = nullptr;
    const char* display = SDL_getenv("DISPLAY");
    std::fprintf(stderr, "skyward: the display %s was lost (the X server went away or closed the connection)\n",
                 display ? display : "");
    std::string error;
    const int exit_code = Finish(StopExitCode(kExitDisplayLost), &error);
    if (!error.empty()) std::fprintf(stderr, "skyward: %s\n", error.c_str());
    if (options().stats) PrintStats();
    std::fflush(nullptr);
    std::_Exit(exit_code);
  }

  // The last text screen stays, with DOS's prompt, until a key or the window's closing. A program that ended in
  // a graphics mode (a run-time error) leaves nothing to read: the window closes at once.
  uint64_t HoldAfterEnd(int /*exit_code*/, DisplayView view_left) override {
    return view_left == DisplayView::Text ? kHoldUntilKey : 0;
  }

  uint64_t AudioUnderruns() const override { return sound_.Underruns(); }

 protected:
  bool OpenSound(uint32_t mix_rate_hz, SoundMixer mixer) override {
    const int64_t start = NowNs();
    const bool started = sound_.Start(mix_rate_hz, mixer);
    HoldTime(NowNs() - start);
    if (!started) std::fprintf(stderr, "skyward: no music: no audio device could be opened (%s)\n", SDL_GetError());
    return started;
  }

  void CloseSound() override {
    const int64_t start = NowNs();
    sound_.Stop();
    HoldTime(NowNs() - start);
  }

  void PauseSound(bool paused) override { sound_.Pause(paused); }
  void MuteSound(bool muted) override { sound_.SetMuted(muted); }

  void PollEvents() override {
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
  }

  void WaitForEvents(int64_t timeout_ns) override {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(timeout_ns / 1'000'000))) {
      HandleEvent(event);
      PollEvents();
    }
  }

  void ShowState(bool paused, bool muted) override {
    std::string title = kTitle;
    if (paused) title += " (paused)";
    if (muted) title += " (muted)";
    SDL_SetWindowTitle(window_, title.c_str());
  }

  void SaveScreenshot(const FrameRecord& frame) override {
    std::string name, error;
    if (::SaveScreenshot("", frame, layout_width_, layout_height_, &name, &error))
      std::fprintf(stderr, "skyward: screenshot %s\n", name.c_str());
    else
      std::fprintf(stderr, "skyward: %s\n", error.c_str());
  }

  void ToggleFullScreen() override {
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) {
      SDL_SetWindowFullscreen(window_, 0);
      // A bare X server may leave the window at the screen's size.
      SDL_SetWindowSize(window_, windowed_width_, windowed_height_);
      SDL_ShowCursor(SDL_ENABLE);
    } else {
      SDL_GetWindowSize(window_, &windowed_width_, &windowed_height_);
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
      SDL_ShowCursor(SDL_DISABLE);
    }
    surface_stale_ = true;
    full_redraw_ = true;
  }

  // Paints the frame onto the canvas; true when there is something to send.
  bool DrawPicture(const FrameRecord& frame, bool changed) override {
    // The canvas shows this picture already.
    if (!changed && !full_redraw_ && !surface_stale_) return false;
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) return false;
    if (!EnsureCanvas()) return false;
    if (canvas_->w != layout_width_ || canvas_->h != layout_height_) {
      layout_width_ = canvas_->w;
      layout_height_ = canvas_->h;
      painter_.Configure(canvas_->w, canvas_->h, options().integer_scale);
    }
    if (full_redraw_) painter_.Invalidate();
    if (SDL_MUSTLOCK(canvas_)) SDL_LockSurface(canvas_);
    const PictureRect written = painter_.Paint(frame, static_cast<uint32_t*>(canvas_->pixels), canvas_->pitch / 4);
    if (SDL_MUSTLOCK(canvas_)) SDL_UnlockSurface(canvas_);
    send_all_ = full_redraw_;
    full_redraw_ = false;
    band_ = {written.x, written.y, written.width, written.height};
    return send_all_ || written.width > 0;
  }

  void SendPicture() override {
    if (canvas_ != window_surface_) {
      SDL_Rect area = send_all_ ? SDL_Rect{0, 0, canvas_->w, canvas_->h} : band_;
      SDL_BlitSurface(canvas_, &area, window_surface_, &area);
    }
    const int result = send_all_ ? SDL_UpdateWindowSurface(window_) : SDL_UpdateWindowSurfaceRects(window_, &band_, 1);
    if (result != 0) {  // the window changed size under us: start again with a new surface
      surface_stale_ = true;
      full_redraw_ = true;
    }
  }

 private:
  void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        Quit();
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            Quit();
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            surface_stale_ = true;
            full_redraw_ = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
            full_redraw_ = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            Keys().ReleaseAll();
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
      case SDL_TEXTINPUT:
        OnKeys(SdlKeyEvent(Keys(), event, KeyTimeNs()));
        break;
      default:
        break;
    }
  }

  // The window's closing ends the program as the show's end does (exit code 0).
  void Quit() { EndShow(0); }

  // The surface to draw on: the window's own when it holds 32-bit XRGB pixels, else one of ours that is copied
  // (and converted) into it.
  bool EnsureCanvas() {
    if (!surface_stale_ && window_surface_) return true;
    if (canvas_ != window_surface_) SDL_FreeSurface(canvas_);
    canvas_ = nullptr;
    window_surface_ = SDL_GetWindowSurface(window_);
    if (!window_surface_) return false;
    const uint32_t format = window_surface_->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888)
      canvas_ = window_surface_;
    else
      canvas_ = SDL_CreateRGBSurfaceWithFormat(0, window_surface_->w, window_surface_->h, 32, SDL_PIXELFORMAT_RGB888);
    if (!canvas_) return false;
    surface_stale_ = false;
    full_redraw_ = true;
    return true;
  }

  SDL_Window* window_;
  SdlSound sound_;
  int windowed_width_ = kDefaultWidth, windowed_height_ = kDefaultHeight;

  SDL_Surface* window_surface_ = nullptr;
  SDL_Surface* canvas_ = nullptr;
  bool surface_stale_ = true;
  bool full_redraw_ = true;
  bool send_all_ = false;
  SDL_Rect band_{};
  FramePainter painter_;
  int layout_width_ = 0, layout_height_ = 0;
};

void EndIfDisplayLost() {
  if (ShowingHost) ShowingHost->EndForLostDisplay();
}

}  // namespace

std::unique_ptr<HeadlessHost> MakeWindowHost(const Options& options, std::string* error, int* exit_code) {
  *exit_code = 64;
  // Ctrl+C and SIGTERM stay with the program's own handler (StopSignal) instead of becoming SDL_QUIT.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  // With no window system to talk to, say so before SDL's probing of the window systems prints its own
  // complaints.
  const OsWindowSystem system = OsFindWindowSystem();
  if (!(asked && *asked) && system == OsWindowSystem::None) {
    *error = kNoDisplay;
    return nullptr;
  }
  if (!(asked && *asked) && system == OsWindowSystem::X11) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    // With SDL's own reason: a display that is set but refuses us, or a window system that failed to start.
    const std::string reason = SDL_GetError();
    *error = reason.empty() ? kNoDisplay : std::string(kNoDisplay) + " (SDL: " + reason + ")";
    return nullptr;
  }
  // Without a display SDL quietly takes a driver that shows nothing; that is only wanted when asked for.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(asked && *asked)) {
    SDL_Quit();
    *error = kNoDisplay;
    return nullptr;
  }
  SDL_InitSubSystem(SDL_INIT_AUDIO);  // early, so the first module does not wait for it; none is no failure

  const int width = options.window_width ? options.window_width : kDefaultWidth;
  const int height = options.window_height ? options.window_height : kDefaultHeight;
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!window) {
    *error = std::string("cannot open a window (") + SDL_GetError() + "); use --headless to run without a window";
    SDL_Quit();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, kMinimumWidth, kMinimumHeight);
  // The text screen is also printed to the terminal, which looks as if it took the answers: say where they go.
  if (OsIsTerminal(2)) std::fputs("skyward: the window takes the keys, not this terminal\n", stderr);
  static const bool exit_handler = std::atexit(EndIfDisplayLost) == 0;
  (void)exit_handler;
  return std::make_unique<WindowHost>(options, options.key_script, window);
}
