#!/usr/bin/env bash
# Sets up what the show needs and starts it in a window. Extra arguments go to the program. The build folder
# is build/ (SKYWARD_BUILD_DIR names another).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${SKYWARD_BUILD_DIR:-build}
scripts/setup.sh "$build_dir"
exec "$build_dir/src/skyward" "$@"
