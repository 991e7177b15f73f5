// UTF-8 and the system's UTF-16, and the system's error codes as the C library's error numbers, for the
// Windows side of the OS seam.
#pragma once
#include <windows.h>

#include <string>

std::wstring Wide(const std::string& utf8);
std::string Utf8(const wchar_t* wide);
// Sets errno from GetLastError() (EACCES, ENOENT, EEXIST, ...).
void SetErrnoFromLastError();
// Set by the console's Ctrl+C and close events along with StopSignal, so that every wait ends at once.
HANDLE StopEvent();
