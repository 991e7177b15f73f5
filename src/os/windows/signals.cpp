#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "os/os.h"
#include "os/windows/wide.h"

volatile std::sig_atomic_t StopSignal = 0;

namespace {

HANDLE stop_event = nullptr;

// The console's events come in a thread of their own. Ctrl+C and Ctrl+Break are SIGINT's, and so is the closing
// of the console window (or the end of the session), after which the system ends the process once this returns:
// the thread waits here, and the program's end (the part files removed) ends the process first.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  StopSignal = SIGINT;
  if (stop_event) SetEvent(stop_event);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

HANDLE StopEvent() { return stop_event; }

void InstallStopSignals() {
  stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// Windows has neither signal: a write into a closed pipe or past a quota fails without one.
OsWriteSignalsHeld::OsWriteSignalsHeld() = default;
OsWriteSignalsHeld::~OsWriteSignalsHeld() = default;

int StopExitCode(int exit_code) { return StopSignal ? 128 + StopSignal : exit_code; }

// A program of the GUI subsystem gets no console of its own: it attaches to the console of the command line that
// started it, if there is one, so that Ctrl+C and the console's closing reach it, and writes there what is not
// redirected to a file or pipe; double-clicked it has none. Every file is binary (no CR before LF, no end at a
// byte 26), and the console shows UTF-8.
void OpenStandardDescriptors() {
  _fmode = _O_BINARY;
  const bool out_redirected = GetStdHandle(STD_OUTPUT_HANDLE) != nullptr;
  const bool err_redirected = GetStdHandle(STD_ERROR_HANDLE) != nullptr;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (!out_redirected) std::freopen("CONOUT$", "w", stdout);
    if (!err_redirected) std::freopen("CONOUT$", "w", stderr);
    SetConsoleOutputCP(CP_UTF8);
  }
  for (std::FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
}
