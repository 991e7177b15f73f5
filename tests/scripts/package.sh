#!/usr/bin/env bash
# The Debian package that cpack builds from this build tree: it holds the program, its data, the desktop entry
# (checked by desktop-file-validate), the icons at 48, 128 and 256 pixels, the manual page (read by man without
# a warning); lintian finds no error in it; and the program unpacked from it into any folder runs the show.
# Arguments: the skyward binary and the build's data folder (the build tree is the folder above it).
set -euo pipefail
source "$(dirname "$0")/lib/checks.sh"
build=$(cd "$2/.." && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate man lintian; do
  command -v $tool >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/package/*.deb)
dpkg-deb -x "$deb" "$work/root"
root=$work/root/usr

for file in games/skyward share/skyward/skyward.001 share/skyward/skyward.002 share/skyward/skyward.003 \
  share/skyward/skyward.004 share/applications/skyward.desktop share/man/man6/skyward.6.gz \
  share/doc/skyward/copyright share/doc/skyward/changelog.gz; do
  [[ -f $root/$file ]] || fail "the package has no /usr/$file"
done
# The libretro core, when the build made one, where RetroArch looks.
if [[ -f $build/src/libretro/skyward_libretro.so ]]; then
  ls "$root"/lib/*/libretro/skyward_libretro.so >/dev/null 2>&1 || fail "the package has no libretro core"
  [[ -f $root/share/libretro/info/skyward_libretro.info ]] || fail "the package has no core info file"
fi
desktop-file-validate "$root/share/applications/skyward.desktop" >"$work/validate" 2>&1 ||
  fail "desktop-file-validate: $(cat "$work/validate")"
[[ ! -s $work/validate ]] || fail "desktop-file-validate: $(cat "$work/validate")"
grep -qx 'Categories=Game;.*' "$root/share/applications/skyward.desktop" || fail "the desktop entry is not in Game"
# A PNG's width and height are the big-endian numbers at bytes 16 and 20.
for size in 48 128 256; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/skyward.png
  if [[ ! -f $icon ]]; then
    fail "no icon of $size pixels"
  else
    [[ $(od -An -tx1 -j16 -N8 "$icon" | tr -d ' \n') == $(printf '%08x%08x' "$size" "$size") ]] ||
      fail "the icon of ${size}x$size is $(file -b "$icon")"
  fi
done
man --warnings -E UTF-8 -l "$root/share/man/man6/skyward.6.gz" >/dev/null 2>"$work/warnings" || fail "man failed"
[[ ! -s $work/warnings ]] || fail "man warns: $(cat "$work/warnings")"

lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || fail "lintian: $(cat "$work/lintian")"
grep '^[EWI]:' "$work/lintian" || true

mkdir "$work/elsewhere"
mv "$work/root" "$work/moved"
code=0
(cd "$work/elsewhere" && "$work/moved/usr/games/skyward" --headless --machine unlimited --keys n) \
  >"$work/out" 2>&1 || code=$?
[[ $code == 0 ]] || fail "the unpacked program ended with $code: $(tail -2 "$work/out")"
grep -q "^Our next Demo will be released s00n, watch out 4 it!$" "$work/out" ||
  fail "the unpacked program showed no end screen"

finish "package" "the package $(basename "$deb") passes"
