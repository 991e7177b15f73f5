#!/usr/bin/env bash
# Builds the two fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs each
# for a while: data_files_fuzz gives arbitrary bytes as skyward.001 and skyward.002 to every effect that reads
# them, module_fuzz gives arbitrary bytes as a module to the music player. The seeds are the generator's files
# and cuts of them; what a run finds stays in the corpus folder for the next run.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET [BUILD_DIR]]   (defaults: 60 and build-fuzz)
# More libFuzzer flags in FUZZ_FLAGS, for example FUZZ_FLAGS="-fork=4" to use four processes.
# A crash, a leak or a hang fails the script and leaves its input in BUILD_DIR/fuzz-findings/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build_dir=${2:-build-fuzz}

scripts/install-packages.sh clang libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSKYWARD_SANITIZE=address,undefined -DSKYWARD_FUZZ=ON -DBUILD_TESTING=OFF
cmake --build "$build_dir" -j "$(nproc)" --target data_files_fuzz module_fuzz skyward_data
data=$build_dir/data
seeds=$build_dir/fuzz-seeds

# data_files_fuzz inputs: the part (0 to 4), the length of skyward.001 as four bytes, little-endian, then
# skyward.001, then skyward.002. Seeds for each part: the whole files, both cut one byte short, cut inside the
# first bob path and the second bob picture, cut inside the intro picture, and both empty.
le32() { printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24)))"; }
data_seed() {  # name, bytes of skyward.001, bytes of skyward.002
  for part in 0 1 2 3 4; do
    { printf "\\$part"; le32 "$2"; head -c "$2" "$data/skyward.001"; head -c "$3" "$data/skyward.002"; } \
      >"$seeds/data_files/$1-$part"
  done
}
mkdir -p "$seeds/data_files" "$seeds/module"
paths_size=$(stat -c %s "$data/skyward.001")
pictures_size=$(stat -c %s "$data/skyward.002")
data_seed whole "$paths_size" "$pictures_size"
data_seed one-byte-short $((paths_size - 1)) $((pictures_size - 1))
data_seed bobs-cut $((600 * 128)) $((2100 * 128))
data_seed intro-cut 0 $((1300 * 128))
data_seed empty 0 0

# module_fuzz inputs: the two modules, cut after the header, after the first pattern and in the middle; the
# first one with six and eight channels in its header; an XM and an S3M header in front of module bytes.
for module in skyward.003 skyward.004; do
  size=$(stat -c %s "$data/$module")
  cp "$data/$module" "$seeds/module/$module"
  head -c 1084 "$data/$module" >"$seeds/module/$module-header"
  head -c $((1084 + 1024)) "$data/$module" >"$seeds/module/$module-pattern"
  head -c $((size / 2)) "$data/$module" >"$seeds/module/$module-half"
done
for tag in 6CHN 8CHN; do
  { head -c 1080 "$data/skyward.003"; printf %s "$tag"; tail -c +1085 "$data/skyward.003"; } >"$seeds/module/$tag"
done
{ printf 'Extended Module: skyward\x1a'; head -c 4000 "$data/skyward.003"; } >"$seeds/module/xm-header"
{ head -c 44 "$data/skyward.003"; printf SCRM; head -c 4048 "$data/skyward.003" | tail -c +49; } \
  >"$seeds/module/s3m-header"

status=0
for target in data_files_fuzz module_fuzz; do
  corpus=$build_dir/fuzz-corpus/$target
  findings=$build_dir/fuzz-findings/$target
  mkdir -p "$corpus" "$findings"
  echo "== $target for $seconds s"
  # shellcheck disable=SC2086
  "$build_dir/fuzz/$target" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$findings/" ${FUZZ_FLAGS:-} "$corpus" "$seeds/${target%_fuzz}" || status=1
done
((status == 0)) || echo "findings in $build_dir/fuzz-findings" >&2
exit $status
