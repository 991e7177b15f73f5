#!/usr/bin/env bash
# The manual page skyward(6) that the build makes: man and lexgrog read it without a warning, it names the
# same options as --help in the same groups and every key that --help names, and the README names its path in
# the build.
# Arguments: the skyward binary and the build's data folder (the build tree is the folder above it).
set -euo pipefail
source "$(dirname "$0")/lib/checks.sh"
skyward=$1
page=$(cd "$2/.." && pwd)/packaging/skyward.6
for tool in man lexgrog; do
  command -v $tool >/dev/null || { echo "no $tool (man-db): skipped"; exit 77; }
done
[[ -f $page ]] || { echo "no manual page at $page" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

MANWIDTH=100 man --warnings -E UTF-8 -l "$page" >"$work/page.txt" 2>"$work/warnings" || fail "man failed"
[[ ! -s $work/warnings ]] || fail "man warns: $(cat "$work/warnings")"
lexgrog "$page" >"$work/whatis" || fail "lexgrog finds no whatis line: $(cat "$work/whatis")"
grep -q '"skyward - ' "$work/whatis" || fail "whatis line \"$(cat "$work/whatis")\""

# The options: every word that starts with one or two dashes after a blank, a comma, a bracket or the line's start.
options() { grep -oE '(^|[][ ,(])--?[a-z][a-z-]*' | sed 's/^[][ ,(]*//' | sort -u; }
"$skyward" --help | options >"$work/help-options"
options <"$work/page.txt" >"$work/page-options"
diff "$work/help-options" "$work/page-options" >"$work/diff" ||
  fail "options of --help (<) and of the manual page (>) differ: $(cat "$work/diff")"
grep -q -- --headless "$work/help-options" || fail "no options found in --help"

# The groups: --help's headings (a line of its own that ends with a colon) and the manual's subsections of
# OPTIONS hold the same options in the same order, as one line per group of the options that head its items;
# the window's options are a group of their own.
"$skyward" --help | awk '/^[A-Z][^:]*:$/ { printf "%s", (n++ ? "\n" : ""); next }
  /^Keys in the window:/ { exit } /^  -/ { printf "%s", $0 }' | while IFS= read -r group || [[ -n $group ]]; do
  options <<<"$group" | tr '\n' ' '
  echo
done >"$work/help-groups"
awk '/^OPTIONS/ { on = 1; next } on && /^[A-Z]/ { exit } on && /^   [A-Z]/ { printf "%s", (n++ ? "\n" : ""); next }
  on && /^       -/ { printf "%s", $0 }' "$work/page.txt" | while IFS= read -r group || [[ -n $group ]]; do
  options <<<"$group" | tr '\n' ' '
  echo
done >"$work/page-groups"
diff "$work/help-groups" "$work/page-groups" >"$work/groups-diff" ||
  fail "the option groups of --help (<) and of the manual page (>) differ: $(cat "$work/groups-diff")"
grep -qx -- "--fullscreen --integer-scale --window " "$work/help-groups" ||
  fail "the window's options are no group of their own in --help: $(grep -- --fullscreen "$work/help-groups")"

# The keys: those that --help's lines of window keys name, each in the manual's section KEYS.
keys=$("$skyward" --help | sed -n '/^Keys in the window: /,$p' | grep -oE '(Alt|Ctrl)\+[A-Za-z0-9]+|Pause')
[[ -n $keys ]] || fail "no keys found in --help"
sed -n '/^KEYS/,/^[A-Z]/p' "$work/page.txt" >"$work/keys"
for key in $keys; do
  grep -q -- "$key" "$work/keys" || fail "the manual's KEYS do not name $key"
done

# The README's way to read it from the build names this page.
grep -qF "\`man build/packaging/$(basename "$page")\`" "$(dirname "$0")/../../README.md" ||
  fail "the README does not say \"man build/packaging/$(basename "$page")\""

finish "manual page" "the manual page reads cleanly and names the options and keys of --help"
