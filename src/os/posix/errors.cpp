#include <cerrno>

#include "os/os.h"

// Linux numbers its errors as DOS numbered the file errors.
int OsErrorNumber(int error_number) { return error_number; }
