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
who=build-web
source scripts/lib/build.sh "${1:-build-web}"

scripts/install-packages.sh emscripten dpkg-dev build-essential cmake pkg-config perl autoconf automake libtool \
  libxmp-dev zlib1g-dev libpng-dev libfreetype-dev libboost-context-dev fonts-dejavu-core console-setup-linux python3
# Debian's emcc runs its JavaScript helpers with the node on PATH, which may not be Debian's own.
export NODE_PATH=/usr/share/nodejs

# The native tools: the console font's source and the data files, made as the native build makes them.
: > "$out/native.log"
logged "$out/native.log" cmake -S . -B "$out/native" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSKYWARD_WINDOW=OFF
logged "$out/native.log" cmake --build "$out/native" -j "$jobs" --target psf-to-cpp skyward_data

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
  [[ ! -f Makefile ]] || logged "$out/$name.log" make distclean
  logged "$out/$name.log" "$@"
  logged "$out/$name.log" emmake make -j "$jobs"
  logged "$out/$name.log" emmake make install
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
logged "$out/wasm.log" emcmake cmake -S . -B "$out/wasm" -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF \
  -DSKYWARD_NATIVE_BUILD="$out/native" -DSKYWARD_WEB_DEPS="$deps"
logged "$out/wasm.log" cmake --build "$out/wasm" -j "$jobs"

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
project_source "$site/source/skyward-$(project_version).tar.gz"
packaging/write-notices.sh --output "$site/NOTICES.txt" --sources "$out/src" --title "Skyward in a web page" \
  --relink "scripts/build-web.sh; this site's folder source/ holds both sources" \
  terminus:carried dejavu:carried libxmp:static zlib:static libpng:static emscripten:static
echo "build-web: the page is in ${site#"$root"/}"
