#!/usr/bin/env bash
# Sets up what the show needs and starts it in a window, in the folder where it was called: options that name
# files and the screenshots (Ctrl+F5) are relative to that folder. Its arguments go to the program. The build
# folder is build/ in the checkout (SKYWARD_BUILD_DIR names another, relative to the checkout).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${SKYWARD_BUILD_DIR:-build}
[[ $build_dir == /* ]] || build_dir=$root/$build_dir
(cd "$root" && scripts/setup.sh "$build_dir")
exec "$build_dir/src/skyward" "$@"
