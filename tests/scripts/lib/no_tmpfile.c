/* Skyward's tests (MIT licence): preloaded into the program (LD_PRELOAD), it makes every folder one of a file
 * system that has no unnamed files: open() with O_TMPFILE fails with EOPNOTSUPP, as on FAT, NFS or an older
 * kernel's file systems. Everything else goes to the C library's open(). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

static int Forward(const char* symbol, const char* path, int flags, mode_t mode) {
  int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, symbol);
  return real(path, flags, mode);
}

#define REFUSING(name)                                                          \
  int name(const char* path, int flags, ...) {                                  \
    mode_t mode = 0;                                                            \
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {                \
      va_list arguments;                                                        \
      va_start(arguments, flags);                                               \
      mode = va_arg(arguments, mode_t);                                         \
      va_end(arguments);                                                        \
    }                                                                           \
    if ((flags & O_TMPFILE) == O_TMPFILE) {                                     \
      errno = EOPNOTSUPP;                                                       \
      return -1;                                                                \
    }                                                                           \
    return Forward(#name, path, flags, mode);                                   \
  }

REFUSING(open)
REFUSING(open64)
