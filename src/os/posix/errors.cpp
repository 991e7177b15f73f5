#include <cerrno>
#include <cstring>

#include "os/os.h"

// Linux numbers its errors as DOS numbered the file errors.
int OsErrorNumber(int error_number) { return error_number; }

std::string OsErrorText(int error_number) { return std::strerror(error_number); }
