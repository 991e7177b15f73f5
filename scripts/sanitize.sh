#!/usr/bin/env bash
# The checked build: AddressSanitizer (with its leak check) and UndefinedBehaviorSanitizer on every target, where
# any finding ends the program with an error; every test runs under them, then the whole show headless with
# music on and off. ThreadSanitizer runs the tests of the show on a stack of its own (the Stepper) and of the
# machine's reset. Last, valgrind's memcheck runs the whole show of the normal build: no error, no lost block.
# Usage: scripts/sanitize.sh [SANITIZER_BUILD_DIR [NORMAL_BUILD_DIR [THREAD_SANITIZER_BUILD_DIR]]]
#        (defaults: build-asan, build and build-tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
asan_dir=${1:-build-asan}
plain_dir=${2:-build}
tsan_dir=${3:-build-tsan}
jobs=$(nproc)

scripts/install-packages.sh valgrind

cmake -S . -B "$asan_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSKYWARD_SANITIZE=address,undefined,float-cast-overflow
cmake --build "$asan_dir" -j "$jobs"

# The programs that the tests start inherit these. The leak check leaves out what the system's D-Bus library
# keeps when SDL opens the window (it is not ours to give back).
suppressions=$(cd "$asan_dir" && pwd)/lsan.supp
printf 'leak:libdbus-1.so\n' >"$suppressions"
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$suppressions:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir "$asan_dir" --output-on-failure -j "$jobs"

for keys in "y 5" n; do
  echo "Sanitized whole show, keys \"$keys\""
  "$asan_dir/src/skyward" --headless --machine unlimited --keys "$keys" >/dev/null
done

# ThreadSanitizer takes the show's stack and the caller's for two fibers of the thread, each switch ordering what
# they touched. The libretro core's test is left out: it takes minutes there, and ThreadSanitizer runs the core's
# exit handler at the process's end, after the test's frontend has unloaded the core.
cmake -S . -B "$tsan_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYWARD_SANITIZE=thread
cmake --build "$tsan_dir" -j "$jobs" --target stepper_test machine_reset_test
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$tsan_dir" --output-on-failure -j "$jobs" -R '^(Stepper|MachineReset)\.'

[ -f "$plain_dir/CMakeCache.txt" ] || cmake -S . -B "$plain_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$plain_dir" -j "$jobs" --target skyward skyward_data
for keys in "y 5" n; do
  echo "valgrind memcheck of the whole show, keys \"$keys\""
  valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --show-leak-kinds=definite,indirect "$plain_dir/src/skyward" --headless --machine unlimited --keys "$keys" \
    >/dev/null
done
echo "Sanitizers and memcheck: no finding"
