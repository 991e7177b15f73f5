#include <cerrno>
#include <cstring>

#include "os/os.h"

namespace {

// The browser build's C library numbers its errors its own way: its number of each file error, and Linux's.
struct Numbers {
  int browser, linux_number;
};
constexpr Numbers kFileErrors[] = {{ENOENT, 2},   {EIO, 5},     {EBADF, 9},   {EACCES, 13},
                                   {ENOTDIR, 20}, {EISDIR, 21}, {EINVAL, 22}, {EMFILE, 24}};

}  // namespace

int OsErrorNumber(int error_number) {
  for (const Numbers& numbers : kFileErrors)
    if (numbers.browser == error_number) return numbers.linux_number;
  return error_number;
}

std::string OsErrorText(int error_number) {
  for (const Numbers& numbers : kFileErrors)
    if (numbers.linux_number == error_number) return std::strerror(numbers.browser);
  return std::strerror(error_number);
}
