#!/usr/bin/env bash
# Serves the web page that scripts/build-web.sh built, on this machine only, and prints its address.
#
#   scripts/serve-web.sh [PORT] [SITE]      (default 8070, build-web/site)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8070}
site=${2:-build-web/site}
[[ -f $site/index.html ]] || { echo "serve-web: no page in $site (run scripts/build-web.sh first)" >&2; exit 2; }
echo "The show: http://127.0.0.1:$port/   (Ctrl+C ends the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
