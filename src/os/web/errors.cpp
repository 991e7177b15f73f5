#include <cerrno>

#include "os/os.h"

// The browser build's C library numbers its errors its own way.
int OsErrorNumber(int error_number) {
  switch (error_number) {
    case ENOENT: return 2;
    case EIO: return 5;
    case EBADF: return 9;
    case EACCES: return 13;
    case ENOTDIR: return 20;
    case EISDIR: return 21;
    case EINVAL: return 22;
    case EMFILE: return 24;
    default: return error_number;
  }
}
