#!/usr/bin/env bash
# Sets everything up, the test tools included, and runs every test, the browser and Windows tests too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests build
# The browser tests: the web page, Debian's Chromium and the npm packages of tests/web (playwright-core, which
# drives the installed Chromium and downloads no browser).
scripts/build-web.sh
scripts/install-packages.sh chromium
command -v npm > /dev/null || scripts/install-packages.sh nodejs npm
(cd tests/web && npm ci --no-audit --no-fund --silent)
# The Windows tests: the Windows build and Wine to run it.
scripts/build-windows.sh
scripts/install-packages.sh wine wine64
ctest --test-dir build --output-on-failure -j "$(nproc)"
