#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "os/child.h"
#include "os/os.h"
#include "os/windows/wide.h"

void CountChildTime(HANDLE process);  // os/windows/system.cpp

namespace {

constexpr DWORD kPipeBytes = 1 << 20;  // room for one whole frame, so the child can read while we compose

// A child and the job that holds it: ending the job ends whatever the child started too, and a job whose last
// handle closes (this program ended in any way) ends them all.
struct Child {
  HANDLE process;
  HANDLE job;
};

Child* Of(OsProcess process) { return reinterpret_cast<Child*>(process); }

// One argument as the C library of the child splits its command line: in quotes when it has a blank, a tab or a
// quote, with the backslashes before a quote doubled.
void AppendArgument(std::wstring* line, const std::wstring& argument) {
  if (!line->empty()) *line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    *line += argument;
    return;
  }
  *line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line->append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    *line += c;
  }
  line->append(2 * backslashes, L'\\');
  *line += L'"';
}

HANDLE Inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle && handle != INVALID_HANDLE_VALUE)
    DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
  return copy;
}

HANDLE Null(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

namespace {
// The program beside skyward.exe (where a Windows user unpacks ffmpeg for it), then on PATH; never from the
// current folder, as CreateProcess would look.
bool Find(const char* program, wchar_t (&found)[MAX_PATH]) {
  std::wstring folders;
  const std::string own = OsProgramPath();
  const size_t name_start = own.find_last_of("\\/");
  if (name_start != std::string::npos) folders = Wide(own.substr(0, name_start));
  if (const char* path = std::getenv("PATH")) folders += L";" + Wide(path);
  return SearchPathW(folders.c_str(), Wide(program + std::string(".exe")).c_str(), nullptr, MAX_PATH, found,
                     nullptr) != 0;
}
}  // namespace

bool OsFindProgram(const char* program) {
  wchar_t found[MAX_PATH];
  return Find(program, found);
}

const char* OsProgramPlaces() { return "beside skyward.exe or on PATH"; }

const char* OsFfmpegSource() {
  return "Windows builds of ffmpeg, with ffprobe, are linked from the download page of ffmpeg.org, "
         "https://ffmpeg.org/download.html";
}

// The file open at our descriptor by its whole path as the system resolves it now, which the child opens: a
// Windows child keeps no descriptor of ours under its number.
std::string OsChildFileName(int descriptor) {
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return Utf8(path.c_str());
    }
    path.resize(length + 1);
  }
}

int OsStartChild(const char* program, const std::vector<std::string>& arguments, OsChildPipe pipe,
                 const std::vector<int>& /*inherited: opened by name, OsChildFileName*/, OsChild* child) {
  wchar_t found[MAX_PATH];
  if (!Find(program, found)) return ENOENT;
  std::wstring line;
  AppendArgument(&line, Wide(program));
  for (const std::string& argument : arguments) AppendArgument(&line, Wide(argument));

  HANDLE own_end = nullptr, child_end = nullptr;
  if (pipe != OsChildPipe::kNone) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, &inherit, kPipeBytes)) {
      SetErrnoFromLastError();
      return errno;
    }
    own_end = pipe == OsChildPipe::kInput ? write_end : read_end;
    child_end = pipe == OsChildPipe::kInput ? read_end : write_end;
    SetHandleInformation(own_end, HANDLE_FLAG_INHERIT, 0);
    // Our end never blocks: a full pipe takes no byte, an empty one gives none, and the caller waits.
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    SetNamedPipeHandleState(own_end, &mode, nullptr, nullptr);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = pipe == OsChildPipe::kInput ? child_end : Null(GENERIC_READ);
  startup.hStdOutput = pipe == OsChildPipe::kOutput ? child_end : Null(GENERIC_WRITE);
  startup.hStdError = Inheritable(GetStdHandle(STD_ERROR_HANDLE));
  // Suspended until it is in its job; a process group of its own, so a Ctrl+C at the console reaches only this
  // program, which ends the child itself; no console window of its own.
  PROCESS_INFORMATION started{};
  const BOOL ok = CreateProcessW(found, line.data(), nullptr, nullptr, TRUE,
                                 CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW |
                                     CREATE_UNICODE_ENVIRONMENT,
                                 nullptr, nullptr, &startup, &started);
  const DWORD start_error = GetLastError();
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  if (!ok) {
    if (own_end) CloseHandle(own_end);
    SetLastError(start_error);
    SetErrnoFromLastError();
    return errno;
  }
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job) {
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    AssignProcessToJobObject(job, started.hProcess);
  }
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  child->process = reinterpret_cast<OsProcess>(new Child{started.hProcess, job});
  child->pipe = own_end ? reinterpret_cast<OsPipe>(own_end) : kOsNone;
  child->pipe_bytes = pipe == OsChildPipe::kInput ? kPipeBytes : 0;
  return 0;
}

long long OsPipeWrite(OsPipe pipe, const void* bytes, size_t count, bool* lend) {
  *lend = false;  // Windows lends no pages to a pipe
  DWORD written = 0;
  const DWORD part = count > kPipeBytes ? kPipeBytes : static_cast<DWORD>(count);
  if (!WriteFile(reinterpret_cast<HANDLE>(pipe), bytes, part, &written, nullptr)) {
    SetErrnoFromLastError();  // the child closed its end: EPIPE
    return -1;
  }
  if (written == 0) {
    errno = EAGAIN;
    return -1;
  }
  return written;
}

long long OsPipeRead(OsPipe pipe, void* bytes, size_t count) {
  DWORD got = 0;
  const DWORD part = count > kPipeBytes ? kPipeBytes : static_cast<DWORD>(count);
  if (ReadFile(reinterpret_cast<HANDLE>(pipe), bytes, part, &got, nullptr)) {
    if (got > 0) return got;
    errno = EAGAIN;
    return -1;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE) return 0;  // the child's end is closed: the end
  if (error == ERROR_NO_DATA) {
    errno = EAGAIN;
    return -1;
  }
  SetErrnoFromLastError();
  return -1;
}

// A pipe of Windows cannot be waited on: a millisecond's sleep, which a stop cuts short.
void OsPipeWait(OsPipe /*pipe*/, bool /*for_writing*/, int ms) { OsSleepMs(ms < 1 ? ms : 1); }

void OsClosePipe(OsPipe pipe) { CloseHandle(reinterpret_cast<HANDLE>(pipe)); }

namespace {
void Forget(Child* child) {
  CountChildTime(child->process);
  CloseHandle(child->process);
  if (child->job) CloseHandle(child->job);
  delete child;
}
}  // namespace

int OsChildEnded(OsProcess process, std::string* failure) {
  Child* child = Of(process);
  const DWORD state = WaitForSingleObject(child->process, 0);
  if (state == WAIT_TIMEOUT) return 0;
  if (state != WAIT_OBJECT_0) {
    SetErrnoFromLastError();
    return -1;
  }
  DWORD status = 1;
  GetExitCodeProcess(child->process, &status);
  *failure = status == 0 ? "" : "ended with exit status " + std::to_string(status);
  Forget(child);
  return 1;
}

void OsKillChild(OsProcess process) {
  Child* child = Of(process);
  if (child->job) TerminateJobObject(child->job, 1);
  TerminateProcess(child->process, 1);
  WaitForSingleObject(child->process, INFINITE);
  Forget(child);
}

void OsSleepMs(int ms) {
  if (StopEvent())
    WaitForSingleObject(StopEvent(), static_cast<DWORD>(ms));
  else
    Sleep(static_cast<DWORD>(ms));
}
