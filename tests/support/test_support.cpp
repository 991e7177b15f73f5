/*
 * Runs the show's code inside the test process on an emulated machine, or starts the built program
 * as a child and collects what it prints. A TestRun resets the machine and installs a recording
 * host, whose callbacks append to the run's vectors until the destructor takes the host out again.
 * That host is one object for the whole process, so two runs must not be alive at once. Child runs
 * write their output into files in a temporary folder, and an exit handler removes the temporary
 * folders still there at the end.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "picture/frame.h"
#include "host/headless_host.h"
#include "music/music.h"
#include "platform/clock.h"
#include "platform/program_end.h"
#include "platform/show_step.h"
#include "sequencer/machine_reset.h"

extern char** environ;

namespace {

// The headless host, recording every retrace for the test.
class RecordingHost : public HeadlessHost {
 public:
  RecordingHost(TestRun* run, std::vector<ScriptedKey> keys) : HeadlessHost(Options{}, std::move(keys)), run_(run) {}

 protected:
  void Present(const FrameRecord& shown) override {
    RecordedFrame frame{shown.retrace, RetraceTimeNs(shown.retrace), shown.view, ScreenCrc(shown), DacCrc(shown),
                        ShowStep, PictureUnchanged(), {}, {}};
    // The copies are optional because a graphics frame adds 64,000 bytes; the checksums above are
    // recorded either way. Text frames keep their DAC bytes but leave pixels empty.
    if (run_->keep_pixels) {
      frame.dac.assign(shown.dac.begin(), shown.dac.end());
      if (frame.view != DisplayView::Text) frame.pixels.assign(shown.pixels.begin(), shown.pixels.end());
    }
    run_->frames.push_back(std::move(frame));
    // Called last, so the callback already finds this retrace's record in frames.back().
    if (run_->on_retrace) run_->on_retrace(shown.retrace);
  }
  void ConsoleLine(const std::string& /*line*/) override {}
  bool OpenSound(uint32_t mix_rate_hz, SoundMixer /*mixer*/) override {
    // The frame count places the event between frames: 2 means after frames[1] and before
    // frames[2].
    run_->sound_events.push_back({run_->frames.size(), ShowStep, mix_rate_hz});
    return true;
  }
  void CloseSound() override { run_->sound_events.push_back({run_->frames.size(), ShowStep, 0}); }

 private:
  TestRun* run_;
};

std::unique_ptr<RecordingHost> test_host;

}  // namespace

TestRun::TestRun(const std::string& machine, uint32_t memory_kb, std::vector<ScriptedKey> keys,
                 std::optional<TimeOfDay> time) {
  MachineSetup setup;
  setup.machine = machine;
  // Zero keeps the default free memory of MachineSetup.
  if (memory_kb) setup.free_memory_kb = memory_kb;
  setup.time = time;
  setup.data_folder = SKYWARD_DATA_DIR;
  setup.dos_prompt = false;
  ResetMachine(setup);
  // Set after the reset and before the host starts, so frames carry "Test" until the code under
  // test names a step of its own.
  ShowStep = "Test";
  test_host = std::make_unique<RecordingHost>(this, std::move(keys));
  SetHost(test_host.get());
  test_host->Start();
}

// The machine stays as the run left it, for the test to look at; the next run resets it.
TestRun::~TestRun() {
  // The music stops while the host is still installed, so a sound stop it causes can still be
  // recorded. The host is then uninstalled before it is destroyed, which leaves no pointer to a
  // dead object.
  MusicStop();
  SetHost(nullptr);
  test_host.reset();
}

int TestRun::Run(const std::function<void()>& code) {
  // Only ProgramEnd is turned into a result; any other exception passes through to the test.
  try {
    code();
  } catch (const ProgramEnd& end) {
    return end.exit_code;
  }
  return -1;
}

// The pointers lead into frames itself, so recording another frame can make them dangle; ask again
// after further retraces.
std::vector<const RecordedFrame*> TestRun::FramesOf(const std::string& step) const {
  std::vector<const RecordedFrame*> result;
  for (const RecordedFrame& frame : frames)
    if (frame.step == step) result.push_back(&frame);
  return result;
}

namespace {

// Every folder MakeTempDir made, removed with what is in it when the test program ends.
std::vector<std::string>& TempDirs() {
  static std::vector<std::string> folders;
  return folders;
}

void RemoveTempDirs() {
  for (const std::string& folder : TempDirs()) {
    // The error_code form does not throw, and a folder that is already gone, such as one
    // RunSkyward removed, is no error.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

}  // namespace

std::string MakeTempDir() {
  std::string pattern = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : "/tmp") + "/skyward-test-XXXXXX";
  // mkdtemp replaces the six X in place, so pattern then holds the real folder name. On failure
  // the result is an empty string.
  if (!::mkdtemp(pattern.data())) return {};
  // The call to TempDirs() constructs the list before the handler is registered. Exit work runs in
  // reverse order, so the handler still finds the list alive. The empty check registers it once,
  // before the first folder is added.
  if (TempDirs().empty()) std::atexit(RemoveTempDirs);
  TempDirs().push_back(pattern);
  return pattern;
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A line end at the very end adds no empty line: "a\nb\n" gives two lines, and an empty text
  // gives none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, so the file is flushed and closed when this statement ends.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

size_t OpenDescriptors() {
  // The count includes the descriptor the iterator itself holds on the folder, so compare two
  // counts instead of reading one as absolute.
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

std::string TextRow(int row) {
  std::string text;
  for (const TextCell& cell : TextScreen[row]) text += static_cast<char>(cell.character);
  // In a blank row nothing is found, and npos + 1 wraps to 0, which gives an empty string. For
  // "AB" and blanks the last hit is 1, so two characters stay.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

ProcessResult RunSkyward(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  const std::string dir = MakeTempDir();
  const std::string out_path = dir + "/stdout", err_path = dir + "/stderr";
  std::vector<std::string> argv_strings = {SKYWARD_BINARY};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_strings, which must not grow or change from here until the
  // spawn; the same holds for env_strings below.
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // Inherited variables that env overrides are dropped here, so the child does not get two
    // entries for one name.
    if (!env.count(name)) env_strings.push_back(entry);
  }
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Input ends at once for the child. Output goes to files, not pipes, so a long output cannot
  // block the child while this process waits for it.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  // The exit code stays -1 when the program could not be started.
  ProcessResult result{-1, {}, {}};
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A death by signal is reported as a shell does: signal 9 gives 128 + 9 = 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadTextFile(out_path);
  result.err = ReadTextFile(err_path);
  ::unlink(out_path.c_str());
  ::unlink(err_path.c_str());
  ::rmdir(dir.c_str());
  return result;
}
