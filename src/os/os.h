// The operating system under the show and its hosts, one implementation a system, chosen at link time
// (os/CMakeLists.txt): POSIX for Linux and the browser's C library. Nothing above this folder includes the
// system's own headers for what is here.
#pragma once

// The error number of a failed file request as Linux numbers it, which for the file errors is the DOS error
// number too (2 for a missing file).
int OsErrorNumber(int error_number);
