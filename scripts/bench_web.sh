#!/usr/bin/env bash
# The web page's figures: the bytes that a plain static server sends for a visit (goal: at most 750,000), the
# time from navigation to the first picture on a localhost server (goal: under 300 ms; with ?at=EndAnimation on
# the 486dx2 profile, under 2 s), from Ctrl+PgDn in the dot curve to the next part's picture, and the CPU time that
# headless Chromium spends per second of show, with the music on, drawing with WebGL and with the 2D canvas, RUNS
# times each, beside the floors measured in the same run (an empty 70 Hz timer, an empty animation-frame loop).
# With Xvfb installed, the native window host's figure follows for comparison (scripts/bench_window.sh).
#
#   scripts/bench_web.sh [SECONDS] [SITE] [RUNS]      (default 30 s of show, build-web/site, 3 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
site=${2:-build-web/site}
runs=${3:-3}
[[ -f $site/skyward.wasm.gz ]] || { echo "no web page in $site (run scripts/build-web.sh first)" >&2; exit 2; }
[[ -d tests/web/node_modules/playwright-core ]] || { echo "run: (cd tests/web && npm ci)" >&2; exit 2; }

bytes() { du -cb "$@" | tail -n 1 | cut -f 1; }
unpacked() { for file in "$@"; do gzip -dc "$file"; done | wc -c; }
echo "program (skyward.js + skyward.wasm): $(bytes "$site"/skyward.js.gz "$site"/skyward.wasm.gz) bytes sent," \
     "$(unpacked "$site"/skyward.js.gz "$site"/skyward.wasm.gz) unpacked"
echo "a visit (page, icon, program, data): $(bytes "$site"/index.html "$site"/favicon.png "$site"/*.gz) bytes sent" \
     "(goal: at most 750000); the whole folder $(bytes "$site"/*)"

port_file=$(mktemp)
python3 -u -m http.server --bind 127.0.0.1 --directory "$site" 0 > "$port_file" 2> /dev/null &
server=$!
trap 'kill $server 2> /dev/null; rm -f "$port_file"' EXIT
for _ in $(seq 100); do grep -q "port" "$port_file" && break; sleep 0.05; done
port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$port_file" | head -n 1)
node tests/web/bench.js "http://127.0.0.1:$port/" "$seconds" "$runs"

if command -v Xvfb > /dev/null && [[ -x build/src/skyward ]]; then
  echo "the native window host, for comparison:"
  scripts/bench_window.sh "$seconds"
fi
