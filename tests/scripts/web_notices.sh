#!/usr/bin/env bash
# The web page's folder that scripts/build-web.sh wrote (build-web/, or SKYWARD_WEB_BUILD): it holds the
# project's licence and the notices, which the page links; the notices name every library that the program's
# link takes in (the link again with the linker's trace: libxmp, zlib, libpng and Emscripten's own libraries) and
# the exact Debian source package each was built from; for libxmp, linked statically under the LGPL, the folder
# holds that source package and the project's own source with its build scripts; and libxmp was built without
# its depackers and ProWizard. Arguments: the skyward binary and the build's data folder (unused).
set -euo pipefail
source "$(dirname "$0")/lib/checks.sh"
source "$(dirname "$0")/lib/notices.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
web=${SKYWARD_WEB_BUILD:-$root/build-web}
site=$web/site
link=$web/wasm/src/web/CMakeFiles/skyward_web.dir/link.txt
[[ -f $site/index.html && -f $link ]] || { echo "no web build in $web (scripts/build-web.sh): skipped"; exit 77; }
for tool in em++ ar tar; do
  command -v $tool >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
notices=$site/NOTICES.txt
[[ -f $notices ]] || { echo "FAIL: the site has no NOTICES.txt" >&2; exit 1; }
tr '\n' ' ' <"$notices" | sed 's/  */ /g' >"$work/notices"  # one line, for phrases that wrap

cmp -s "$root/LICENSE" "$site/LICENSE.txt" || fail "the site's LICENSE.txt is not the project's LICENSE"
grep -q '<a href="NOTICES.txt"' "$site/index.html" || fail "the page does not link NOTICES.txt"
grep -qF "Copyright 2026 the Skyward developers, under the MIT License" "$work/notices" ||
  fail "the notices do not name the project's licence"

# Every archive of the program's link, but the project's own.
(cd "$(dirname "$link")/../.." && eval "$(sed "s| -o skyward.js | -o $work/skyward.js |" "$link") -Wl,--trace") \
  >"$work/trace" 2>&1 || { cat "$work/trace" >&2; fail "the program's link failed"; }
archives=$(sed -n 's/^\(.*\.a\)(.*/\1/p' "$work/trace" | sort -u | xargs -n1 basename | grep -v '^libskyward_')
[[ -n $archives ]] || fail "the linker's trace names no library"
for archive in $archives; do
  title=$(part_title "$archive")
  if [[ -z $title ]]; then
    fail "the program links $archive, which packaging/notices.list does not name"
  else
    grep -qF "$title" "$work/notices" || fail "the notices have no notice of $title ($archive)"
  fi
done

# The exact sources: each Debian source package that build-web.sh built a library from.
for dsc in "$web"/src/*.dsc; do
  source=$(sed -n 's/^Source: //p' "$dsc")
  version=$(sed -n 's/^Version: //p' "$dsc")
  grep -qF "the Debian source package $source $version " "$work/notices" ||
    fail "the notices do not name the source package $source $version"
done

# libxmp, linked statically under the LGPL: how to relink, and both sources beside the page.
grep -qF "linked statically under the LGPL" "$work/notices" || fail "the notices do not say how to relink libxmp"
dsc=$(ls "$site"/source/libxmp_*.dsc 2>/dev/null || true)
if [[ -z $dsc ]]; then
  fail "the site has no source package of libxmp"
else
  for file in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* //p' "$dsc"); do
    [[ -f $site/source/$file ]] || fail "the site's libxmp source lacks $file"
  done
fi
tarball=$(ls "$site"/source/skyward-*.tar.gz 2>/dev/null || true)
if [[ -z $tarball ]]; then
  fail "the site has no source of the project"
else
  tar -tzf "$tarball" >"$work/files"
  for file in LICENSE scripts/build-web.sh packaging/notices.list src/web/web_host.cpp; do
    grep -q "^skyward-[0-9.]*/$file$" "$work/files" || fail "the project's source lacks $file"
  done
fi

# The depackers and ProWizard are not in the library.
ar t "$web/deps/lib/libxmp.a" >"$work/members"
! grep -qxE 'depacker\.o|prowiz\.o' "$work/members" || fail "libxmp was built with its depackers or ProWizard"

finish "web notices" "the site carries the licence and notices of all $(wc -w <<<"$archives") libraries it links"
