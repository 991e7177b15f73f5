#!/usr/bin/env bash
# Installs what the build needs from Debian's packages (with sudo when not root), then configures and builds.
# Usage: scripts/setup.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}

packages=(build-essential cmake pkg-config libsdl2-dev libxmp-dev zlib1g-dev libpng-dev libfreetype-dev
          fonts-dejavu-core console-setup-linux libgtest-dev libbenchmark-dev ffmpeg xvfb xauth
          x11-utils imagemagick python3 libxtst6 valgrind)
scripts/install-packages.sh "${packages[@]}"

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j "$(nproc)"
