// Child processes for the recorder (ffmpeg, ffprobe): started from an argument list (never through a shell),
// found on PATH, in a process group of their own (so a Ctrl+C at the terminal reaches only this program, which
// ends its children itself), with the default signal actions and standard input and output the null device but
// for one pipe. Nothing here waits without bound: the caller's loops look at StopSignal between the steps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using OsProcess = intptr_t;  // the system's handle of a child
using OsPipe = intptr_t;     // our end of a child's pipe
constexpr intptr_t kOsNone = -1;

enum class OsChildPipe { kNone, kInput, kOutput };

struct OsChild {
  OsProcess process = kOsNone;
  OsPipe pipe = kOsNone;   // our end of the child's standard input or output, never blocking
  size_t pipe_bytes = 0;   // the capacity of an input pipe
};

// Whether program is on PATH (on Windows: beside skyward.exe, or on PATH), as OsStartChild would find it (an
// executable regular file).
bool OsFindProgram(const char* program);
// For the message that a program is missing: where OsFindProgram looks ("on PATH"), and where this system's
// users get the recorder's programs, ffmpeg and ffprobe.
const char* OsProgramPlaces();
const char* OsFfmpegSource();
// Starts program with these arguments (without argv[0]). The child keeps these descriptors of ours open under
// the same numbers, to open their files by OsChildFileName. 0, or the error number (ENOENT: not on PATH).
int OsStartChild(const char* program, const std::vector<std::string>& arguments, OsChildPipe pipe,
                 const std::vector<int>& inherited, OsChild* child);
// The name under which a child that kept our descriptor opens its file, whatever has become of the file's name
// in its folder since (its own descriptor of that number).
std::string OsChildFileName(int descriptor);
// Writes what the pipe takes now: the bytes written, or -1 with errno (EAGAIN or EINTR: no room yet; EPIPE:
// the child has gone). With *lend the pipe refers to the caller's pages instead of a copy (vmsplice), until the
// child has read them; *lend is cleared where the system cannot lend, and the bytes are then copied.
long long OsPipeWrite(OsPipe pipe, const void* bytes, size_t count, bool* lend);
// Reads what the pipe has now: the bytes read, 0 at its end, or -1 with errno (EAGAIN or EINTR: nothing yet).
long long OsPipeRead(OsPipe pipe, void* bytes, size_t count);
// Waits at most ms for room to write or bytes to read (or the end), cut short by a signal.
void OsPipeWait(OsPipe pipe, bool for_writing, int ms);
void OsClosePipe(OsPipe pipe);
// Whether the child has ended: 1 (then *failure is "" for exit status 0, else how it ended, "ended with exit
// status 1"), 0 while it runs, -1 with errno. An ended child is gone.
int OsChildEnded(OsProcess process, std::string* failure);
// Kills the child with its process group and waits for its end.
void OsKillChild(OsProcess process);
// Waits ms milliseconds (or until a signal).
void OsSleepMs(int ms);
