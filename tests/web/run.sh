#!/usr/bin/env bash
# The browser tests (web_test.js) under ctest: skipped (77) when node is missing; web_test.js itself skips
# without Chromium, playwright-core or the built page.
#
#   run.sh SKYWARD_BINARY DATA_FOLDER SITE_FOLDER SHARP_SCALE_BINARY
set -euo pipefail
command -v node > /dev/null || { echo "SKIPPED: node is not installed"; exit 77; }
exec node "$(dirname "$0")/web_test.js" "$@"
