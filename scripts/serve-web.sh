#!/usr/bin/env bash
# Serves the web page that scripts/build-web.sh built, on this machine only, and prints its address.
#
#   scripts/serve-web.sh [PORT] [SITE]      (default 8070, build-web/site)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8070}
site=${2:-build-web/site}
[[ -f $site/index.html ]] || { echo "serve-web: no page in $site (run scripts/build-web.sh first)" >&2; exit 2; }
[[ $port =~ ^[0-9]{1,5}$ ]] && ((port <= 65535)) || { echo "serve-web: no port: $port" >&2; exit 64; }
# The port is bound first and the address printed then; a port in use is one line and exit 69 (EX_UNAVAILABLE).
exec python3 -c '
import functools, http.server, sys
site, port = sys.argv[1], int(sys.argv[2])
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=site)
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
except OSError as error:
    print(f"serve-web: cannot serve on 127.0.0.1:{port}: {error.strerror}", file=sys.stderr)
    sys.exit(69)
print(f"The show: http://127.0.0.1:{server.server_port}/   (Ctrl+C ends the server)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
' "$site" "$port"
