#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the GoogleTest
# suites (under Xvfb, with Mesa's software renderer and OpenAL's null device),
# a short bounded run of each fuzz target, and the suites once more built with
# AddressSanitizer and UndefinedBehaviorSanitizer. Fails loudly on any failure.
#
# Build folders: $DETONAUT_BUILD_DIR (build/), $DETONAUT_FUZZ_BUILD_DIR
# (build-fuzz/), $DETONAUT_ASAN_BUILD_DIR (build-asan/).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DETONAUT_BUILD_DIR:-$ROOT/build}"
FUZZ_BUILD="${DETONAUT_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
ASAN_BUILD="${DETONAUT_ASAN_BUILD_DIR:-$ROOT/build-asan}"
FUZZ_SECONDS="${DETONAUT_FUZZ_SECONDS:-8}"
JOBS="$(nproc 2>/dev/null || echo 2)"
stage_start=$SECONDS
stage_done() { echo "-- $1: $((SECONDS - stage_start)) s"; stage_start=$SECONDS; }

bash "$ROOT/scripts/install-deps.sh"

echo "== build"
bash "$ROOT/scripts/build.sh"
stage_done "build"

echo "== fuzz smoke runs (${FUZZ_SECONDS}s each)"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDETONAUT_FUZZ=ON -DDETONAUT_GAME=OFF -DDETONAUT_TESTS=OFF -DDETONAUT_BENCH=OFF >/dev/null
cmake --build "$FUZZ_BUILD" -j "$JOBS"
fuzz_failed=0
fuzz_count=0
for target in "$FUZZ_BUILD"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  corpus="$FUZZ_BUILD/corpus/$name"
  mkdir -p "$corpus"
  seeds="$ROOT/fuzz/seeds/$name"
  args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  fuzz_count=$((fuzz_count + 1))
  if "$target" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "${args[@]}" \
      >"$FUZZ_BUILD/$name.log" 2>&1; then
    echo "fuzz $name: ok ($(grep -o 'stat::number_of_executed_units: [0-9]*' "$FUZZ_BUILD/$name.log" || tail -1 "$FUZZ_BUILD/$name.log"))"
  else
    echo "fuzz $name: FAILED"
    tail -40 "$FUZZ_BUILD/$name.log"
    fuzz_failed=$((fuzz_failed + 1))
  fi
done
echo "fuzz smoke: $fuzz_count targets run, $fuzz_failed crashed"
if [ "$fuzz_failed" -ne 0 ]; then exit 1; fi
stage_done "fuzz"

export LIBGL_ALWAYS_SOFTWARE=1
export ALSOFT_DRIVERS=null
export SDL_AUDIODRIVER=dummy
# Window tests talk to a real X server through xdotool and open many short
# connections: with -noreset the server does not reset (and drop state)
# whenever the last one closes. A failed test is not run again, so a flaky
# test shows.
XVFB=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")
failed=()

echo "== unit and integration tests"
(cd "$BUILD" && "${XVFB[@]}" ctest --output-on-failure -j "$JOBS") || failed+=("tests")
stage_done "tests"

echo "== the tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# Any memory fault, leak or undefined behaviour ends the process with an error,
# which fails its test. Leaks in system libraries that are not ours are
# suppressed (scripts/lsan.supp says which and why).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_init_order=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
DETONAUT_BUILD_DIR="$ASAN_BUILD" bash "$ROOT/scripts/build.sh" \
  -DDETONAUT_SANITIZE=ON -DDETONAUT_BENCH=OFF -DDETONAUT_FUZZ=OFF
stage_done "sanitizer build"
(cd "$ASAN_BUILD" && "${XVFB[@]}" ctest --output-on-failure -j "$JOBS") || failed+=("sanitizer tests")
stage_done "sanitizer tests"

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all tests passed"
