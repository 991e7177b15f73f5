#!/usr/bin/env bash
# Builds the show for the browser: a static folder build-web/site/ (index.html, its icon and preview picture, and
# skyward.js, skyward.wasm and the four data files, each gzip-compressed) that any plain web server can serve.
#
#   scripts/build-web.sh [BUILD_DIR]      (default build-web)
#
# What it needs comes from Debian's packages (emscripten among them, with sudo when not root). The libraries
# the program links (libxmp 4.5.0, the version of the native build, zlib and libpng) are built for WebAssembly
# from Debian's own source packages, fetched through a private apt configuration whose source entries are made
# from this machine's apt sources; they are built once and kept in BUILD_DIR/deps. The console font and the
# data files come from a native build of the tools in BUILD_DIR/native.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-build-web}
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=$(nproc)
[[ $jobs -gt 8 ]] && jobs=8

scripts/install-packages.sh emscripten dpkg-dev build-essential cmake pkg-config perl autoconf automake libtool \
  libxmp-dev zlib1g-dev libpng-dev libfreetype-dev libboost-context-dev fonts-dejavu-core console-setup-linux python3
# Debian's emcc runs its JavaScript helpers with the node on PATH, which may not be Debian's own.
export NODE_PATH=/usr/share/nodejs

step() {  # LOG COMMAND...: runs the command with its output in LOG; on failure shows the log's end
  local log=$1
  shift
  "$@" >> "$log" 2>&1 || { echo "build-web: failed, the end of $log:" >&2; tail -n 30 "$log" >&2; exit 1; }
}

# The native tools: the console font's source and the data files, made as the native build makes them.
: > "$out/native.log"
step "$out/native.log" cmake -S . -B "$out/native" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSKYWARD_WINDOW=OFF
step "$out/native.log" cmake --build "$out/native" -j "$jobs" --target psf-to-cpp skyward_data

# Debian's source packages, through apt with a source list of our own (deb-src of the machine's own entries).
apt_dir=$out/apt
source_folder() {  # FOLDER_GLOB: the unpacked source package's folder, if there is one
  local folders=("$out"/src/$1/)
  [[ -d ${folders[0]} ]] && echo "${folders[0]}"
}
fetch_source() {  # PACKAGE FOLDER_GLOB: unpacks the source package into $out/src unless it is there
  local package=$1 glob=$2
  mkdir -p "$out/src"
  [[ -n $(source_folder "$glob") ]] && return
  if [[ ! -e $apt_dir/updated ]]; then
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial"
    local found=0
    for file in /etc/apt/sources.list.d/*.sources; do
      [[ -e $file ]] || continue
      sed 's/^Types:.*/Types: deb-src/' "$file" > "$apt_dir/sources.list.d/$(basename "$file")"
      found=1
    done
    if [[ -f /etc/apt/sources.list ]] && grep -q '^deb ' /etc/apt/sources.list; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$apt_dir/sources.list.d/from-sources-list.list"
      found=1
    fi
    [[ $found == 1 ]] || { echo "build-web: no apt sources on this machine to fetch source packages from" >&2; exit 1; }
    step "$out/sources.log" apt-get "${apt_options[@]}" update -qq
    touch "$apt_dir/updated"
  fi
  # The release's own suite: the security suite's sources are not on every mirror.
  local release
  release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  echo "build-web: fetching the source package $package"
  (cd "$out/src" && step "$out/sources.log" apt-get "${apt_options[@]}" source -qq "$package${release:+/$release}")
}
apt_options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")

deps=$out/deps
build_dependency() {  # NAME PACKAGE FOLDER_GLOB LIBRARY CONFIGURE...
  local name=$1 package=$2 glob=$3 library=$4
  shift 4
  # Built once, and again from clean when its configure line changes.
  [[ -f $deps/lib/$library && $(cat "$deps/$name.configured" 2>/dev/null) == "$*" ]] && return
  fetch_source "$package" "$glob"
  local source
  source=$(source_folder "$glob")
  echo "build-web: building $name for WebAssembly"
  : > "$out/$name.log"
  cd "$source"
  [[ ! -f Makefile ]] || step "$out/$name.log" make distclean
  step "$out/$name.log" "$@"
  step "$out/$name.log" emmake make -j "$jobs"
  step "$out/$name.log" emmake make install
  echo "$*" > "$deps/$name.configured"
  cd "$root"
}
# libxmp without its depackers and ProWizard: the show's modules are plain ProTracker files, and those parts
# (archive formats read through temporary files, some under terms of their own) would only widen what a
# module could reach.
build_dependency libxmp libxmp 'libxmp-4.5.0' libxmp.a \
  emconfigure ./configure --host=wasm32-unknown-emscripten --disable-shared --enable-static --prefix="$deps" \
  --disable-depackers --disable-prowizard
build_dependency zlib zlib 'zlib-1.*' libz.a \
  emconfigure ./configure --static --prefix="$deps"
build_dependency libpng libpng1.6 'libpng1.6-1.6.*' libpng16.a \
  env CPPFLAGS="-I$deps/include" LDFLAGS="-L$deps/lib" emconfigure ./configure --host=wasm32-unknown-emscripten \
  --disable-shared --enable-static --prefix="$deps"

# The program.
: > "$out/wasm.log"
step "$out/wasm.log" emcmake cmake -S . -B "$out/wasm" -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF \
  -DSKYWARD_NATIVE_BUILD="$out/native" -DSKYWARD_WEB_DEPS="$deps"
step "$out/wasm.log" cmake --build "$out/wasm" -j "$jobs"

site=$out/site
rm -rf "$site"
mkdir -p "$site"
# The program and the data gzip-compressed (the page unpacks them itself, so a plain static server sends a third
# of the bytes); the page, its icon and its preview picture as they are.
cp src/web/index.html "$site/"
cp "$out/native/icons/48x48/apps/skyward.png" "$site/favicon.png"
cp docs/web.png "$site/preview.png"
for file in "$out/wasm/src/web/skyward.js" "$out/wasm/src/web/skyward.wasm" "$out"/native/data/skyward.00[1-4]; do
  gzip -9n < "$file" > "$site/$(basename "$file").gz"
done
# The licence and the notices (linked from the page), and the sources that let anyone relink the statically
# linked LGPL library: its Debian source package and this project's own source.
cp LICENSE "$site/LICENSE.txt"
mkdir "$site/source"
cp "$out"/src/libxmp_* "$site/source/"
version=$(sed -n 's/^project(skyward VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  git ls-files
else
  find . -type f -not -path './build*' -not -path '*/node_modules/*' | sed 's,^\./,,'
fi | LC_ALL=C sort | tar -cf - --no-recursion --owner=0 --group=0 --numeric-owner --mtime=@0 \
  --transform "s,^,skyward-$version/," -T - | gzip -9n > "$site/source/skyward-$version.tar.gz"
packaging/write-notices.sh --output "$site/NOTICES.txt" --sources "$out/src" --title "Skyward in a web page" \
  --relink "scripts/build-web.sh; this site's folder source/ holds both sources" \
  terminus:carried dejavu:carried libxmp:static zlib:static libpng:static emscripten:static
echo "build-web: the page is in ${site#"$root"/}"
