#!/usr/bin/env bash
# Sets everything up and starts the show in a window. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
exec build/src/skyward "$@"
