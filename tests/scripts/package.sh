#!/usr/bin/env bash
# The Debian package as a new user makes it: a fresh build folder set up as scripts/setup.sh does without
# --tests (the show's packages, the targets that the install takes), then the README's package step, the deb
# target. Named skyward_VERSION_ARCH.deb, suggesting ffmpeg, it holds the program, its data, the libretro core
# with its info file, the desktop entry (checked by desktop-file-validate), the AppStream metainfo
# (appstreamcli validate: no error, no warning), the icons at 48, 128 and 256 pixels, the manual page (read by
# man without a warning), and a copyright file with the project's licence that names every library the program
# and the libretro core link; lintian finds no error and no warning in it; and the program unpacked from it into
# any folder runs the show and names its licence. A build without the core's header makes no package: its deb
# target says which Debian package to install.
# Arguments: the skyward binary and the build's data folder (unused: the package is built from the sources).
set -euo pipefail
source "$(dirname "$0")/lib/checks.sh"
source "$(dirname "$0")/lib/notices.sh"
sources=$(cd "$(dirname "$0")/../.." && pwd)
for tool in cmake cpack dpkg-deb dpkg-shlibdeps desktop-file-validate man lintian appstreamcli readelf; do
  command -v $tool >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work  # the temporary files of cpack and lintian (lintian leaves one) go with it

build=$work/build
"$sources/scripts/setup.sh" "$build" >"$work/setup.out" 2>&1 || { cat "$work/setup.out" >&2; exit 1; }
cmake --build "$build" --target deb >"$work/deb.log" 2>&1 || { tail -n 20 "$work/deb.log" >&2; exit 1; }
deb=$(ls "$build"/*.deb)
version=$("$build/src/skyward" --version | sed -n '1s/^skyward //p')
[[ $(basename "$deb") == "skyward_${version}_$(dpkg --print-architecture).deb" ]] ||
  fail "the package is named $(basename "$deb")"
[[ $(dpkg-deb -f "$deb" Suggests) == ffmpeg ]] || fail "the package does not suggest ffmpeg"
dpkg-deb -x "$deb" "$work/root"
root=$work/root/usr

for file in games/skyward share/skyward/skyward.001 share/skyward/skyward.002 share/skyward/skyward.003 \
  share/skyward/skyward.004 share/applications/skyward.desktop share/man/man6/skyward.6.gz \
  share/doc/skyward/copyright share/doc/skyward/changelog.gz share/metainfo/invalid.skyward.Skyward.metainfo.xml; do
  [[ -f $root/$file ]] || fail "the package has no /usr/$file"
done
# The libretro core where RetroArch looks, with its core info file.
dpkg-deb -c "$deb" >"$work/contents"
grep -qE " \./usr/lib/[^/]+/libretro/skyward_libretro\.so$" "$work/contents" || fail "the package has no libretro core"
grep -qE " \./usr/share/libretro/info/skyward_libretro\.info$" "$work/contents" ||
  fail "the package has no core info file"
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
# The software centres' entry, checked without the network (its screenshot's address is not looked up).
appstreamcli validate --no-net "$root/share/metainfo/invalid.skyward.Skyward.metainfo.xml" >"$work/appstream" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/appstream")"
! grep -E '^[EW]:' "$work/appstream" || fail "appstreamcli validate warns"
grep -q '<project_license>MIT</project_license>' "$root/share/metainfo/invalid.skyward.Skyward.metainfo.xml" ||
  fail "the metainfo names no MIT licence"
grep -q '<screenshot type="default">' "$root/share/metainfo/invalid.skyward.Skyward.metainfo.xml" ||
  fail "the metainfo has no screenshot"

# The copyright file: the project's licence, and a notice of each library the program needs.
copyright=$root/share/doc/skyward/copyright
grep -qx 'Copyright: 2026 the Skyward developers' "$copyright" && grep -qx 'License: Expat' "$copyright" &&
  grep -q '^ Permission is hereby granted, free of charge' "$copyright" || fail "the copyright file lacks the MIT licence"
for binary in "$root/games/skyward" "$root"/lib/*/libretro/skyward_libretro.so; do
  [[ -f $binary ]] || continue
  for library in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    # The sanitizers' runtime of the checked build (scripts/sanitize.sh), which is never packaged.
    [[ $library == libasan.so.* || $library == libubsan.so.* ]] && continue
    title=$(part_title "$library")
    if [[ -z $title ]]; then
      fail "$(basename "$binary") links $library, which packaging/notices.list does not name"
    else
      tr '\n' ' ' <"$copyright" | sed 's/  */ /g' | grep -qF "$title (Debian package" ||
        fail "the copyright file has no notice of $title ($library)"
    fi
  done
done

man --warnings -E UTF-8 -l "$root/share/man/man6/skyward.6.gz" >/dev/null 2>"$work/warnings" || fail "man failed"
[[ ! -s $work/warnings ]] || fail "man warns: $(cat "$work/warnings")"
# Installed, "man skyward" finds it: the page is where man looks under the prefix.
[[ $(MANPATH=$root/share/man man -w skyward 2>/dev/null) == "$root/share/man/man6/skyward.6.gz" ]] ||
  fail "man skyward does not find the installed page"

lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || fail "lintian: $(cat "$work/lintian")"
grep '^[EWI]:' "$work/lintian" || true

mkdir "$work/elsewhere"
mv "$work/root" "$work/moved"
code=0
(cd "$work/elsewhere" && "$work/moved/usr/games/skyward" --headless --machine unlimited --keys n) \
  >"$work/out" 2>&1 || code=$?
[[ $code == 0 ]] || fail "the unpacked program ended with $code: $(tail -2 "$work/out")"
grep -q "^Our next Demo will be released s00n, watch out 4 it!$" "$work/out" ||
  fail "the unpacked program showed no end screen"
"$work/moved/usr/games/skyward" --version | grep -q "MIT License" || fail "--version names no MIT licence"

# Without the core's header (left out of the search) the deb target refuses at once and names the package.
header_folder=$(sed -n 's/^SKYWARD_LIBRETRO_INCLUDE:PATH=//p' "$build/CMakeCache.txt")
cmake -S "$sources" -B "$work/no-core" -DBUILD_TESTING=OFF -DCMAKE_IGNORE_PATH="$header_folder" \
  >"$work/no-core.log" 2>&1 || fail "configuring without libretro.h failed: $(tail -n 3 "$work/no-core.log")"
if cmake --build "$work/no-core" --target deb >"$work/no-core-deb.log" 2>&1; then
  fail "without libretro.h the deb target made a package"
else
  grep -q "Install Debian's retroarch-dev" "$work/no-core-deb.log" ||
    fail "without libretro.h the deb target does not name retroarch-dev: $(tail -n 3 "$work/no-core-deb.log")"
fi
[[ -z $(ls "$work"/no-core/*.deb 2>/dev/null) ]] || fail "without libretro.h a package was written"

finish "package" "the package $(basename "$deb") passes"
