#!/usr/bin/env bash
# Installs what the build needs from Debian's packages (with sudo when not root), then configures and builds.
# Without --tests: only what building and running the show needs, and only what the install takes (the show
# with its data, icons and manual page, and its libretro core). With --tests: the test tools too, and every
# target. One line per step on the terminal; the whole output is in BUILD_DIR/setup.log, and its end is shown
# when a step fails.
# Usage: scripts/setup.sh [--tests] [BUILD_DIR]   (in either order)
set -euo pipefail
cd "$(dirname "$0")/.."
tests=false
build_dir=
for argument in "$@"; do
  case $argument in
    --tests) tests=true ;;
    -*) echo "setup.sh: unknown option $argument (usage: scripts/setup.sh [--tests] [BUILD_DIR])" >&2; exit 64 ;;
    *)
      [[ -z $build_dir ]] || { echo "setup.sh: one build folder only (usage: scripts/setup.sh [--tests] [BUILD_DIR])" >&2; exit 64; }
      build_dir=$argument
      ;;
  esac
done
build_dir=${build_dir:-build}

# retroarch-dev: the libretro API's header, for the core that the install and the Debian package carry.
packages=(build-essential cmake pkg-config perl libsdl2-dev libxmp-dev zlib1g-dev libpng-dev libfreetype-dev
          libboost-context-dev fonts-dejavu-core console-setup-linux retroarch-dev)
targets=(--target skyward skyward_data skyward_manual skyward_changelog skyward_libretro)
if $tests; then
  packages+=(libgtest-dev libbenchmark-dev ffmpeg xvfb x11-utils imagemagick python3 libxtst6 valgrind
             lintian desktop-file-utils man-db appstream retroarch)
  targets=()
fi

mkdir -p "$build_dir"
log=$build_dir/setup.log
: >"$log"
failed() {  # what
  echo "$1 failed; the end of $log:" >&2
  tail -n 25 "$log" >&2
  exit 1
}
SKYWARD_SETUP_LOG=$log scripts/install-packages.sh "${packages[@]}"  # says itself what failed
echo configuring
cmake -S . -B "$build_dir" >>"$log" 2>&1 || failed configuring
echo building
cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}" >>"$log" 2>&1 || failed building
