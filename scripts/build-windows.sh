#!/usr/bin/env bash
# Builds the show for 64-bit Windows with Debian's cross compiler: BUILD_DIR/Skyward/ (skyward.exe, the four data
# files, a README for Windows users and the licence texts) and BUILD_DIR/Skyward-VERSION-windows-x64.zip of it.
#
#   scripts/build-windows.sh [BUILD_DIR]      (default build-windows)
#
# What it needs comes from Debian's packages (mingw-w64 among them, with sudo when not root). The libraries the
# program links (SDL2, libxmp, zlib and libpng, the versions of the native build) are built for Windows from
# Debian's own source packages (scripts/lib/build.sh, as for the web page); they are built once and kept in
# BUILD_DIR/deps. skyward.exe links them statically and imports system DLLs only. The console font, the data
# files and the icon come from a native build of the tools in BUILD_DIR/native. One line a step; the whole
# output is in BUILD_DIR/build.log.
set -euo pipefail
cd "$(dirname "$0")/.."
who=build-windows
source scripts/lib/build.sh "${1:-build-windows}"
log=$out/build.log
sources_log=$log
: > "$log"
step() {  # COMMAND...: runs the command with its output in the log
  logged "$log" "$@"
}
host=x86_64-w64-mingw32

echo "build-windows: Debian's packages"
SKYWARD_SETUP_LOG=$log scripts/install-packages.sh g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
  binutils-mingw-w64-x86-64 dpkg-dev build-essential cmake pkg-config perl autoconf automake libtool \
  libxmp-dev zlib1g-dev libpng-dev libfreetype-dev libboost-context-dev fonts-dejavu-core console-setup-linux python3 \
  zip

echo "build-windows: the native tools (console font, data files, icon)"
step cmake -S . -B "$out/native" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSKYWARD_WINDOW=OFF
step cmake --build "$out/native" -j "$jobs" --target psf-to-cpp skyward_data

deps=$out/deps
build_dependency() {  # NAME PACKAGE FOLDER_GLOB LIBRARY CONFIGURE...
  local name=$1 package=$2 glob=$3 library=$4
  shift 4
  [[ -f $deps/lib/$library ]] && return
  echo "build-windows: $name for Windows"
  fetch_source "$package" "$glob"
  local source
  source=$(source_folder "$glob")
  cd "$source"
  step "$@"
  step make -j "$jobs"
  step make install
  cd "$root"
}
cross=(CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib RC=$host-windres
       WINDRES=$host-windres)
build_dependency zlib zlib 'zlib-1.*' libz.a \
  env "${cross[@]}" CHOST=$host ./configure --static --prefix="$deps"
build_dependency libpng libpng1.6 'libpng1.6-1.6.*' libpng16.a \
  env "${cross[@]}" CPPFLAGS="-I$deps/include" LDFLAGS="-L$deps/lib" ./configure --host=$host \
  --disable-shared --enable-static --prefix="$deps"
build_dependency libxmp libxmp 'libxmp-4.5.0' libxmp.a \
  env "${cross[@]}" ./configure --host=$host --disable-shared --enable-static --prefix="$deps" \
  --disable-depackers --disable-prowizard
build_dependency SDL2 libsdl2 'libsdl2-2.*' libSDL2.a \
  env "${cross[@]}" ./configure --host=$host --disable-shared --enable-static --prefix="$deps"

echo "build-windows: skyward.exe"
step cmake -S . -B "$out/exe" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSKYWARD_NATIVE_BUILD="$out/native" \
  -DSKYWARD_WINDOWS_DEPS="$deps"
step cmake --build "$out/exe" -j "$jobs" --target skyward

echo "build-windows: the folder and the zip"
version=$(project_version)
folder=$out/Skyward
rm -rf "$folder"
mkdir -p "$folder"
cp "$out/exe/src/skyward.exe" "$out"/native/data/skyward.00[1-4] "$folder/"
step $host-strip "$folder/skyward.exe"
# The licence and the notices, in Windows' own line ends for Notepad, and the sources that let anyone relink the
# statically linked LGPL library: its Debian source package and this project's own source.
sed 's/$/\r/' packaging/windows/README.txt > "$folder/README.txt"
sed 's/$/\r/' LICENSE > "$folder/LICENSE.txt"
step packaging/write-notices.sh --output "$out/NOTICES.txt" --sources "$out/src" --title "Skyward for Windows" \
  --relink "scripts/build-windows.sh; this folder's source/ holds both sources" \
  terminus:carried dejavu:carried libxmp:static zlib:static libpng:static sdl2:static gcc-runtime:static mingw-w64:static
sed 's/$/\r/' "$out/NOTICES.txt" > "$folder/NOTICES.txt"
mkdir "$folder/source"
cp "$out"/src/libxmp_* "$folder/source/"
project_source "$folder/source/skyward-$version.tar.gz"
zip_file=$out/Skyward-$version-windows-x64.zip
rm -f "$zip_file"
(cd "$out" && step zip -q -r -X "$zip_file" Skyward)
echo "build-windows: ${folder#"$root"/} and ${zip_file#"$root"/}"
