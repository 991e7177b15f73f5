/* Skyward's tests (MIT licence): Ctrl+C in a console, for a Windows program under Wine. A program started from
 * a Linux shell under Wine has no console that a Ctrl+C could come from, so this one makes a console of its own,
 * starts the command in it (with this program's standard handles), presses Ctrl+C there once the file named
 * first exists (or after 20 s), and ends with the command's exit code.
 *   ctrl_c.exe FILE COMMAND_LINE */
#include <windows.h>
#include <stdio.h>

static BOOL WINAPI Ignore(DWORD event) {
  (void)event;
  return TRUE;
}

static HANDLE Inherited(DWORD which) {
  HANDLE copy = NULL;
  DuplicateHandle(GetCurrentProcess(), GetStdHandle(which), GetCurrentProcess(), &copy, 0, TRUE,
                  DUPLICATE_SAME_ACCESS);
  return copy;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  STARTUPINFOW startup = {sizeof startup};
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inherited(STD_INPUT_HANDLE);
  startup.hStdOutput = Inherited(STD_OUTPUT_HANDLE);
  startup.hStdError = Inherited(STD_ERROR_HANDLE);
  FreeConsole();
  AllocConsole();
  SetConsoleCtrlHandler(Ignore, TRUE);
  /* The command line after the file's name, as this program got it. */
  wchar_t* line = GetCommandLineW();
  for (int skip = 0; skip < 2; ++skip) {
    const int quoted = *line == L'"';
    line += quoted;
    while (*line && (quoted ? *line != L'"' : *line != L' ')) ++line;
    line += quoted && *line;
    while (*line == L' ') ++line;
  }
  PROCESS_INFORMATION started;
  if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &started)) {
    fprintf(stderr, "ctrl_c: cannot start the command (%lu)\n", GetLastError());
    return 2;
  }
  for (int waited = 0; waited < 2000 && GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES; ++waited) {
    if (WaitForSingleObject(started.hProcess, 10) == WAIT_OBJECT_0) break;
  }
  Sleep(300);
  GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(started.hProcess, &code);
  return (int)code;
}
