#!/usr/bin/env bash
# Sets everything up, the test tools included, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests build
ctest --test-dir build --output-on-failure -j "$(nproc)"
