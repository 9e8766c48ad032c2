#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the GoogleTest
# suites (under Xvfb, with Mesa's software renderer and OpenAL's null device)
# and a short bounded run of each fuzz target. Fails loudly on any failure.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DETONAUT_BUILD_DIR:-$ROOT/build}"
FUZZ_BUILD="${DETONAUT_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
FUZZ_SECONDS="${DETONAUT_FUZZ_SECONDS:-8}"
JOBS="$(nproc 2>/dev/null || echo 2)"

bash "$ROOT/scripts/install-deps.sh"

echo "== build"
bash "$ROOT/scripts/build.sh"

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

echo "== unit and integration tests"
export LIBGL_ALWAYS_SOFTWARE=1
export ALSOFT_DRIVERS=null
export SDL_AUDIODRIVER=dummy
cd "$BUILD"
# Window tests talk to a real X server through xdotool; a test that fails is
# run once more before the run counts it as failed.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$JOBS" --repeat until-pass:2

