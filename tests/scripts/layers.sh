#!/usr/bin/env bash
# The layers of src/: each folder includes (#include "folder/...") only itself and the folders that the table
# below allows it, so the show's folders include one another in one declared order and know no host; only the
# window host includes SDL, only the OS folder includes the operating system's own headers, and no show folder
# asks which host it is built for (#ifdef __EMSCRIPTEN__, _WIN32). The arguments that ctest passes to every
# script (the binary, the data folder) are not needed.
#
#   layers.sh [BINARY DATA] [SRC_FOLDER]     (SRC_FOLDER: another tree to check, by default this one's src/)
set -euo pipefail
src=$(cd "${3:-$(dirname "$0")/../../src}" && pwd)
failures=0
failed() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# What each folder may include besides itself. The show: platform at the bottom, then the display and the music,
# the data files over the display, the effects over both, the sequencer over all of them. The hosts: the picture
# over the display, the host core over the show and the picture, each host over the core. "." is src/ itself
# (the program's main).
show="sequencer effects data display music platform os"
declare -A allowed=(
  [os]=""
  [platform]="os"
  [display]="platform os"
  [music]="platform os"
  [data]="display platform os"
  [effects]="data display music platform os"
  [sequencer]="effects data display music platform os"
  [picture]="display platform os"
  [host]="$show picture"
  [window]="$show picture host"
  [record]="$show picture host"
  [web]="$show picture host"
  [libretro]="$show picture host"
  [.]="$show picture host window record"
)

while IFS=: read -r file target; do
  folder=$(dirname "$file")
  [[ $folder == */* ]] && folder=${folder%%/*}
  [[ $target == "$folder" ]] && continue
  if [[ ! -v allowed[$folder] ]]; then
    failed "$file: the folder $folder has no place in the layers (tests/scripts/layers.sh)"
  elif [[ " ${allowed[$folder]} " != *" $target "* ]]; then
    failed "$file includes $target/; $folder may include only: ${allowed[$folder]:-nothing}"
  fi
done < <(cd "$src" && grep -rHoE '^#include "[a-z_]+/' --include='*.h' --include='*.cpp' . |
  sed -E 's|^\./||; s|#include "([a-z_]+)/$|\1|')

# SDL belongs to the window host alone.
while read -r file; do
  [[ -z "$file" || $file == window/* ]] && continue
  failed "$file includes SDL; only the window host's files (window/) may"
done < <(cd "$src" && grep -rlE '^#include [<"]SDL' --include='*.h' --include='*.cpp' . | sed 's|^\./||')

# The operating system's own headers (POSIX's, Linux's, Windows') belong to the OS folder alone; the C and C++
# libraries' standard headers are everyone's. getopt.h is the option parser of every C library we build with
# (glibc, the browser's, mingw-w64), used by the options alone.
system_headers='(unistd|fcntl|spawn|poll|sched|signal|time|pthread|dirent|termios|dlfcn|pwd|grp|libgen|glob|io|direct'
system_headers+='|process|share|conio|windows|winbase|wincon|winuser|shellapi|shlobj|synchapi|processthreadsapi)\.h'
system_headers+='|(sys|arpa|netinet|net|linux|asm)/'
while read -r line; do
  [[ -z "$line" || $line == os/* ]] && continue
  failed "$line: a system header outside os/ (the OS seam: os/*.h)"
done < <(cd "$src" && grep -rnE "^#\s*include\s*<($system_headers)" --include='*.h' --include='*.cpp' . |
  sed 's|^\./||' || true)

# The show's folders are the same code for every host: no host's name in a condition of the preprocessor.
for folder in $show; do
  [[ $folder == os ]] && continue
  while read -r line; do
    [[ -n "$line" ]] && failed "$line: a host's condition in the show's code"
  done < <(cd "$src" && grep -rnE '^#\s*(if|ifdef|ifndef|elif).*(__EMSCRIPTEN__|_WIN32|__linux__|__APPLE__)' \
    --include='*.h' --include='*.cpp' "$folder" 2>/dev/null || true)
done

((failures == 0)) && echo "the layers hold"
exit $((failures > 0))
