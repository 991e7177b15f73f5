#!/usr/bin/env bash
# scripts/serve-web.sh: the address it prints is already served (the port is bound before the line), and a port
# in use is one line on standard error and exit 69. A page of one line stands for the built site. The arguments
# that ctest passes to every script (the binary, the data folder) are not needed.
set -euo pipefail
source "$(dirname "$0")/lib/checks.sh"
serve=$(cd "$(dirname "$0")/../.." && pwd)/scripts/serve-web.sh
command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit 77; }
work=$(mktemp -d)
server=""
trap '[[ -n $server ]] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/site"
echo "the page" >"$work/site/index.html"
# A free port, chosen by the system.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# The line is read from a FIFO the moment it is written, and the port connected to at once.
mkfifo "$work/serve.out"
"$serve" "$port" "$work/site" >"$work/serve.out" 2>"$work/serve.err" &
server=$!
exec 4<"$work/serve.out"
line=""
read -r -t 20 line <&4 || true
[[ $line == "The show: http://127.0.0.1:$port/   (Ctrl+C ends the server)" ]] || fail "address line: \"$line\""
(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || fail "the printed address is not served yet"
page=$(python3 -c 'import sys, urllib.request; print(urllib.request.urlopen(sys.argv[1], timeout=10).read().decode().strip())' \
  "http://127.0.0.1:$port/" 2>&1 || true)
[[ $page == "the page" ]] || fail "the page: $page"

# The same port again, while the first server holds it.
code=0
"$serve" "$port" "$work/site" >"$work/busy.out" 2>"$work/busy.err" || code=$?
[[ $code == 69 ]] || fail "port in use: exit code $code, expected 69"
[[ ! -s "$work/busy.out" && $(wc -l <"$work/busy.err") == 1 ]] &&
  grep -q "^serve-web: cannot serve on 127.0.0.1:$port: Address already in use$" "$work/busy.err" ||
  fail "port in use: $(cat "$work/busy.out" "$work/busy.err")"
finish "serve-web" "serve-web: all checks passed"
