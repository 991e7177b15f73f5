#!/usr/bin/env bash
# Installs those of the named Debian packages that are missing (with sudo when not root). It prints one line;
# apt's output goes to the log file SKYWARD_SETUP_LOG (default: a temporary file that is removed after a good
# run), and the log's last lines are shown only when the installation fails. It waits for another apt to end.
# Usage: scripts/install-packages.sh PACKAGE...
set -euo pipefail
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
[ "$(id -u)" -eq 0 ] || apt=(sudo "${apt[@]}")
log=${SKYWARD_SETUP_LOG:-}
kept=" (whole log: $log)"
[ -n "$log" ] || { log=$(mktemp); kept=""; trap 'rm -f "$log"' EXIT; }
if [ ${#missing[@]} -eq 1 ]; then echo "installing 1 package..."; else echo "installing ${#missing[@]} packages..."; fi
echo "== installing ${missing[*]}" >>"$log"
if ! { "${apt[@]}" update -qq && "${apt[@]}" install -y -qq "${missing[@]}"; } >>"$log" 2>&1; then
  echo "installing ${missing[*]} failed$kept:" >&2
  tail -n 25 "$log" >&2
  exit 1
fi
