#!/usr/bin/env bash
# The web page's figures: the size of the folder that is served (goal: the program under 1 MB, the whole page
# with its data under 2 MB), the time from navigation to the first picture on a localhost server (goal: under
# 300 ms) and the CPU time that headless Chromium spends per second of show, with the music on. With Xvfb
# installed, the native window host's figure follows for comparison (scripts/bench_window.sh).
#
#   scripts/bench_web.sh [SECONDS] [SITE]      (default 30 s of show, build-web/site)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
site=${2:-build-web/site}
[[ -f $site/skyward.wasm ]] || { echo "no web page in $site (run scripts/build-web.sh first)" >&2; exit 2; }
[[ -d tests/web/node_modules/playwright-core ]] || { echo "run: (cd tests/web && npm ci)" >&2; exit 2; }

kb() { du -b "$@" | awk '{sum += $1} END {printf "%.0f KB", sum / 1024}'; }
gz() { cat "$@" | gzip -9 | wc -c | awk '{printf "%.0f KB", $1 / 1024}'; }
echo "program (skyward.js + skyward.wasm): $(kb "$site"/skyward.js "$site"/skyward.wasm), gzipped $(gz "$site"/skyward.js "$site"/skyward.wasm)"
echo "whole page with its data:            $(kb "$site"/*), gzipped $(gz "$site"/*)"

port_file=$(mktemp)
python3 -u -m http.server --bind 127.0.0.1 --directory "$site" 0 > "$port_file" 2> /dev/null &
server=$!
trap 'kill $server 2> /dev/null; rm -f "$port_file"' EXIT
for _ in $(seq 100); do grep -q "port" "$port_file" && break; sleep 0.05; done
port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$port_file" | head -n 1)
node tests/web/bench.js "http://127.0.0.1:$port/" "$seconds"

if command -v Xvfb > /dev/null && [[ -x build/src/skyward ]]; then
  echo "the native window host, for comparison:"
  scripts/bench_window.sh "$seconds"
fi
