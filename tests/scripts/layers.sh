#!/usr/bin/env bash
# The layers of src/, as the compiler sees them: every source that the build compiles is preprocessed with its
# own command line (lib/includes.py), and each #include carried out in a file of src/ names the file it reached.
# A folder reaches only itself and the folders that the table below allows it, so the show's folders include one
# another in one declared order and know no host; a library's headers are reached only from the folders whose
# targets link it (SDL from the window host alone); any other header of the system that is not the C or C++
# library's is the operating system's, reached from the OS folder alone. And no folder but the OS folder and the
# hosts' own asks which platform it is built for (#ifdef _WIN32, #if defined(__EMSCRIPTEN__), ...).
#
#   layers.sh BINARY DATA     (ctest's arguments: DATA is the build's data folder, the build tree the folder above
#                              it; its compile_commands.json names the sources, and its cache the source tree)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$(dirname "$2")" && pwd)
command -v python3 > /dev/null || { echo "python3 is not installed: skipped"; exit 77; }
[[ -f $build/compile_commands.json ]] ||
  { echo "FAIL: $build has no compile_commands.json: configure it again (cmake $build)" >&2; exit 1; }
root=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
root=$(cd "$root" && pwd -P)
build=$(cd "$build" && pwd -P)
src=$root/src
source "$here/lib/checks.sh"

# What each folder may include besides itself. The show: platform at the bottom, then the display and the music,
# the data files over the display, the effects over both, the sequencer over all of them. The hosts: the picture
# over the display, the host core over the show and the picture, each host over the core. "." is src/ itself
# (the program's main).
show="sequencer effects data display music platform os"
hosts="window record web libretro"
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
# The libraries' headers, by the name that they are included by, and the folders whose targets link them.
# getopt.h is the option parser of every C library we build with (glibc, the browser's, mingw-w64).
declare -A libraries=(
  [SDL]="window"
  [xmp]="music"
  [png]="picture"
  [zlib]="picture libretro"
  [libretro]="libretro"
  [emscripten]="web"
  [getopt]="host"
)
# The C library's standard headers, everyone's; signal.h and time.h are left to the OS folder, which owns the stop
# signals and the local time (C++'s <csignal> and <ctime> say what the show may use of them).
c_library=" assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h math.h setjmp.h
  stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h stdint.h stdio.h stdlib.h string.h tgmath.h uchar.h wchar.h
  wctype.h "

folder_of() {  # PATH under src/: its folder ("." for src/ itself) in $folder
  folder=${1#"$src"/}
  [[ $folder == */* ]] && folder=${folder%%/*} || folder=.
}
library_of() {  # SPELLING PATH: the library that a header from outside the tree belongs to, if any, in $library
  library=${1%%/*}
  library=${library%.h}
  [[ $library == SDL* || $2 == */SDL2/* ]] && library=SDL
  [[ -v libraries[$library] ]] || library=""
}

includes=$(mktemp)
trap 'rm -f "$includes"' EXIT
python3 "$here/lib/includes.py" "$build" "$src" > "$includes" || fail "the sources could not all be preprocessed"
while IFS=$'\t' read -r includer spelling path; do
  folder_of "$includer"
  what="${includer#"$src"/} includes \"$spelling\""
  if [[ ! -v allowed[$folder] ]]; then
    fail "${includer#"$src"/}: the folder $folder has no place in the layers (tests/scripts/layers.sh)"
  elif [[ $path == "$src"/* ]]; then
    from=$folder
    folder_of "$path"
    [[ $folder == "$from" || " ${allowed[$from]} " == *" $folder "* ]] ||
      fail "$what (${path#"$src"/}); $from/ may include only: ${allowed[$from]:-itself}"
  elif [[ $path == "$build"/* ]]; then
    continue  # made by the build
  elif [[ $path == "$root"/* ]]; then
    fail "$what (${path#"$root"/}), a file outside src/"
  elif [[ $path == */c++/[0-9]*/* || $path == */lib/gcc/* || $path == */lib/clang/* ||
          $c_library == *" $spelling "* ]]; then
    continue  # the C++ library, the compiler's own headers (intrinsics), the C library
  else
    [[ $path == - ]] && what+=" (not found by this build)"
    library_of "$spelling" "$path"
    if [[ -n $library ]]; then
      [[ " ${libraries[$library]} " == *" $folder "* ]] ||
        fail "$what: $library belongs to ${libraries[$library]}/ only"
    elif [[ $folder != os ]]; then
      fail "$what: a header of the operating system outside os/ (the OS seam: os/*.h)"
    fi
  fi
done < "$includes"
units=$(cut -f1 "$includes" | grep '\.cpp$' | sort -u | wc -l)

# The platform's macros, in any condition of the preprocessor (lines joined at a backslash, comments left out),
# outside the OS folder and the hosts' own. Vector units (__SSE2__) are no platform: both paths are tested.
platform='_WIN32|_WIN64|WIN32|WIN64|__WIN32__|__WINDOWS__|__MINGW32__|__MINGW64__|__CYGWIN__|_MSC_VER|__EMSCRIPTEN__'
platform+='|EMSCRIPTEN|__wasm__|__wasm32__|__wasm64__|__wasm|__linux__|__linux|linux|__gnu_linux__|__unix__|__unix'
platform+='|unix|__APPLE__|__MACH__|__FreeBSD__|__NetBSD__|__OpenBSD__|__DragonFly__|__ANDROID__|__sun|__HAIKU__'
platform+='|__GLIBC__|_POSIX_VERSION|__has_include|__has_include_next'
while read -r line; do
  fail "$line: a platform's condition outside os/ and the hosts' folders ($hosts)"
done < <(cd "$src" && find . -path ./os -prune -o -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.in' \) -print |
  sed 's|^\./||' | sort | while read -r file; do
    [[ " $hosts " == *" ${file%%/*} "* ]] || echo "$file"
  done | xargs -r -d '\n' awk -v platform="^($platform)\$" '
    FNR == 1 { joined = "" }
    {
      line = joined $0
      if (sub(/\\$/, "", line)) { if (joined == "") first = FNR; joined = line; next }
      if (joined == "") first = FNR
      joined = ""
      if (line !~ /^[ \t]*#[ \t]*(if|ifdef|ifndef|elif|elifdef|elifndef)([^A-Za-z0-9_]|$)/) next
      gsub(/\/\*([^*]|\*+[^*\/])*\*+\//, " ", line)
      sub(/\/\/.*/, "", line)
      rest = line
      while (match(rest, /[A-Za-z_][A-Za-z0-9_]*/)) {
        word = substr(rest, RSTART, RLENGTH)
        rest = substr(rest, RSTART + RLENGTH)
        if (word ~ platform) { gsub(/[ \t]+/, " ", line); print FILENAME ":" first ": " line; break }
      }
    }')

finish "layer" "the layers hold in the $units sources that the build compiles, and no shared folder asks for its platform"
