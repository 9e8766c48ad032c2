#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; fails loudly
# on any failure and ends with each stage's time and the ten slowest tests.
#
#   bash scripts/test.sh           the full run (what CI runs); every test
#                      runs exactly once, in one of the two builds:
#     format           every C++ source as .clang-format lays it out
#                      (scripts/format.sh --check)
#     plain build      the program, tools, list service and benchmarks (build/),
#                      warnings as errors, and the test programs of the plain run
#     plain tests      the installation (an installed sanitizer build cannot
#                      run), the long journeys through the program's windows
#                      (two machines over the network, the gallery) and the
#                      long sweeps of well-formed data (every scheme played by
#                      computer players, every menu picture written as a file):
#                      their time goes to the GL driver and to the same code
#                      again and again, which smaller tests read under the
#                      sanitizers (plain_run_<folder> in tests/CMakeLists.txt
#                      lists them and says why)
#     sanitizer build  everything once more with clang, AddressSanitizer and
#                      UndefinedBehaviorSanitizer, the libraries with the fuzzer's
#                      coverage (build-asan/): the other test programs and the
#                      libFuzzer targets
#     sanitizer tests  every other test, under Xvfb (Mesa's software renderer,
#                      OpenAL's null device) as the plain ones
#     fuzz             each fuzz target for a short bounded run (5 s), two at a time
#   bash scripts/test.sh --quick   the inner loop: the format check, the plain
#                      build of everything and the whole suite in it; no
#                      fuzzing, no sanitizers
#
# Build folders: $DETONAUT_BUILD_DIR (build/), $DETONAUT_ASAN_BUILD_DIR
# (build-asan/). A failed test is not run again, so a flaky test shows.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DETONAUT_BUILD_DIR:-$ROOT/build}"
ASAN_BUILD="${DETONAUT_ASAN_BUILD_DIR:-$ROOT/build-asan}"
# Each fuzz target's smoke run: some thousands of inputs at least, from its
# seeds and what earlier runs kept (a longer hunt: run one target by hand).
FUZZ_SECONDS="${DETONAUT_FUZZ_SECONDS:-5}"
JOBS="$(nproc 2>/dev/null || echo 2)"

quick=0
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    -h|--help) sed -n '2,32p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "test.sh: unknown argument '$arg' (--quick, --help)" >&2; exit 2 ;;
  esac
done

# Each stage's time and every ctest log, for the summary printed at the end
# (also when a stage fails).
stages=()
ctest_logs=()
run_start=$SECONDS
stage_start=$SECONDS
stage_done() {
  stages+=("$(printf '%-18s %5d s' "$1" "$((SECONDS - stage_start))")")
  stage_start=$SECONDS
}
summary() {
  echo
  echo "== stage times"
  local s
  for s in "${stages[@]+"${stages[@]}"}"; do echo "  $s"; done
  echo "  $(printf '%-18s %5d s' "total" "$((SECONDS - run_start))")"
  if [ ${#ctest_logs[@]} -ne 0 ]; then
    echo "== the ten slowest tests"
    # ctest's lines: "  n/N Test  #k: name ......   Passed   12.34 sec"
    grep -h -E 'Test +#[0-9]+: .* sec$' "${ctest_logs[@]}" 2>/dev/null |
      sed -E 's/^.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' |
      sort -rn | awk 'NR <= 10 { printf "  %8.1f s  %s\n", $1, $2 }'
  fi
}
# The summary keeps the run's exit status (a pipe it cuts short must not
# turn a green run red).
trap 'status=$?; summary; exit $status' EXIT

# Runs ctest in a build folder, its output kept for the summary.
run_ctest() {
  local folder="$1" log="$1/ctest-output.log"
  shift
  ctest_logs+=("$log")
  # One test more than cores: many tests spend part of their time waiting
  # for a child program, a peer or the sound device.
  (cd "$folder" && "$@" ctest --output-on-failure -j "$((JOBS + 1))") 2>&1 | tee "$log"
  return "${PIPESTATUS[0]}"
}

bash "$ROOT/scripts/install-deps.sh"
stage_done "dependencies"

export LIBGL_ALWAYS_SOFTWARE=1
export ALSOFT_DRIVERS=null
export SDL_AUDIODRIVER=dummy
# The tests that draw with GL share one X server; the program's window tests
# start one of their own each (tests/support/own-display.sh).
XVFB=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")
failed=()

echo "== format (every C++ source as .clang-format lays it out)"
bash "$ROOT/scripts/format.sh" --check || failed+=("format")
stage_done "format"

if [ "$quick" -eq 1 ]; then
  echo "== plain build"
  bash "$ROOT/scripts/build.sh" -DDETONAUT_TEST_FOLDERS= -DDETONAUT_TEST_RUN=all
  stage_done "plain build"
  echo "== tests"
  run_ctest "$BUILD" "${XVFB[@]}" || failed+=("tests")
  stage_done "tests"
  if [ ${#failed[@]} -ne 0 ]; then
    echo "FAILED: ${failed[*]}"
    exit 1
  fi
  echo "all tests passed (quick: no fuzzing, no sanitizers)"
  exit 0
fi

echo "== plain build (program, tools, list service, benchmarks, the plain run's test programs)"
# Warnings fail this build: the tree builds without any, and keeps so.
bash "$ROOT/scripts/build.sh" -DDETONAUT_TEST_FOLDERS= -DDETONAUT_TEST_RUN=plain -DDETONAUT_WERROR=ON
stage_done "plain build"
echo "== plain tests (the installation, the window journeys, the long sweeps)"
run_ctest "$BUILD" "${XVFB[@]}" || failed+=("plain tests")
stage_done "plain tests"

echo "== sanitizer build (the other test programs and the fuzz targets)"
# The folder is clang's: one configured with another compiler starts afresh.
if [ -f "$ASAN_BUILD/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$ASAN_BUILD/CMakeCache.txt"; then
  rm -rf "$ASAN_BUILD/CMakeCache.txt" "$ASAN_BUILD/CMakeFiles"
fi
CC=clang CXX=clang++ DETONAUT_BUILD_DIR="$ASAN_BUILD" bash "$ROOT/scripts/build.sh" \
  -DDETONAUT_SANITIZE=ON -DDETONAUT_FUZZ=ON -DDETONAUT_BENCH=OFF -DDETONAUT_TEST_FOLDERS= -DDETONAUT_TEST_RUN=sanitizer
stage_done "sanitizer build"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# Any memory fault, leak or undefined behaviour ends the process with an error,
# which fails its test. Leaks in system libraries that are not ours are
# suppressed (scripts/lsan.supp says which and why).
run_ctest "$ASAN_BUILD" env \
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_init_order=1:detect_stack_use_after_return=0" \
  LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  "${XVFB[@]}" || failed+=("sanitizer tests")
stage_done "sanitizer tests"

echo "== fuzz smoke runs (${FUZZ_SECONDS} s each, two at a time)"
# One target's run; its log stays in the sanitizer build folder.
fuzz_one() {
  local target="$1" name corpus seeds
  name="$(basename "$target")"
  corpus="$ASAN_BUILD/corpus/$name"
  seeds="$ROOT/fuzz/seeds/$name"
  mkdir -p "$corpus"
  local args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  if "$target" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "${args[@]}" \
      >"$ASAN_BUILD/$name.log" 2>&1; then
    echo "fuzz $name: ok ($(grep -o 'stat::number_of_executed_units: [0-9]*' "$ASAN_BUILD/$name.log" || tail -1 "$ASAN_BUILD/$name.log"))"
  else
    echo "fuzz $name: FAILED"
    tail -40 "$ASAN_BUILD/$name.log"
    return 1
  fi
}
export -f fuzz_one
export ASAN_BUILD FUZZ_SECONDS ROOT
targets=()
for target in "$ASAN_BUILD"/fuzz/fuzz_*; do
  [ -x "$target" ] && targets+=("$target")
done
fuzz_failed=0
# xargs runs two at a time and exits non-zero when any run failed.
printf '%s\0' "${targets[@]}" | xargs -0 -n 1 -P 2 bash -c 'fuzz_one "$0"' || fuzz_failed=1
echo "fuzz smoke: ${#targets[@]} targets run"
[ "$fuzz_failed" -eq 0 ] || failed+=("fuzz")
stage_done "fuzz"

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all tests passed"
