#!/usr/bin/env bash
# The install tree works wherever it is moved: cmake --install into a temporary prefix, the tree moved to
# another folder, the show run headless from a third folder without --data. Then the order of the data search
# on the moved tree: the current folder first, --data only that folder, and with the data files nowhere the
# run-time error on the screen and one line on standard error that names the folders searched. Arguments: the
# skyward binary and the build's data folder (the build tree is the folder above it).
set -euo pipefail
source "$(dirname "$0")/lib/checks.sh"
data=$(cd "$2" && pwd)
build=$(cd "$data/.." && pwd)
work=$(cd "$(mktemp -d)" && pwd -P)  # the folder names as the program sees its own
trap 'rm -rf "$work"' EXIT

end_screen="Our next Demo will be released s00n, watch out 4 it!"
run() {  # what, expected exit code, expected last line on the screen, skyward arguments...
  local what=$1 want=$2 line=$3 code=0
  shift 3
  "$work/moved/tree/bin/skyward" --headless --machine unlimited --keys n "$@" >"$work/out" 2>"$work/err" || code=$?
  [[ $code == "$want" ]] || fail "$what: exit code $code, expected $want ($(tail -2 "$work/err" | tr '\n' ' '))"
  local last
  last=$(grep -v '^$' "$work/out" | tail -1 || true)
  [[ $last == "$line" ]] || fail "$what: last line \"$last\", expected \"$line\""
}

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; exit 1; }
mkdir -p "$work/moved" "$work/elsewhere" "$work/empty"
mv "$work/prefix" "$work/moved/tree"
cd "$work/elsewhere"

run "moved install" 0 "$end_screen"
[[ ! -s $work/err ]] || fail "moved install: standard error \"$(cat "$work/err")\""

cp "$data"/skyward.00? .
rm "$work/moved/tree/share/skyward/skyward.002"
run "data in the current folder" 0 "$end_screen"
run "--data an empty folder" 2 "Runtime error 2 at open of skyward.002." --data "$work/empty"
[[ ! -s $work/err ]] || fail "--data: standard error \"$(cat "$work/err")\", expected nothing"
run "--data=FOLDER" 0 "$end_screen" --data="$work/elsewhere"

rm skyward.00?
run "no data anywhere" 2 "Runtime error 2 at open of skyward.002."
hint="skyward: skyward.002 is in none of the folders searched (the current folder, $work/moved/tree/data,"
hint+=" $work/moved/tree/share/skyward); --data DIR chooses the folder"
[[ $(cat "$work/err") == "$hint" ]] ||
  fail "no data anywhere: standard error \"$(cat "$work/err")\", expected \"$hint\""

finish "install" "the moved install finds its data"
