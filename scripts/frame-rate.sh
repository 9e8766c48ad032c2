#!/usr/bin/env bash
# The program's real frame rate, side by side in one X server: the empty frame
# loop (a layout with nothing in it), the main menu (layout_menu.xml) and a
# match of ten computer players (--simulate --watch), each for the same number
# of frames at 1024 x 768 under Xvfb with Mesa's software renderer, at the
# game's own pace (its frame limiter included). Each run prints its
# DETONAUT_FRAME_STATS line (host/FrameStats.h); the table shows ms per frame,
# frames per second, drawing (swap included) and CPU time per frame.
#   bash scripts/frame-rate.sh [--frames N] [--skip N] [--rounds R] [--build DIR] [--data DIR]
#     --frames N   frames per run, after the skipped ones (default 600)
#     --skip N     frames at the start that are not measured (default 60)
#     --rounds R   run the three cases R times, one after the other (default 1)
#     --build DIR  the build folder with the program (default: build/ or $DETONAUT_BUILD_DIR)
#     --data DIR   the DATA folder (default: the test assets' one in the build folder)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DETONAUT_BUILD_DIR:-$ROOT/build}"
FRAMES=600
SKIP=60
ROUNDS=1
DATA=""
while [ $# -gt 0 ]; do
  case "$1" in
    --frames) FRAMES="$2"; shift 2 ;;
    --skip) SKIP="$2"; shift 2 ;;
    --rounds) ROUNDS="$2"; shift 2 ;;
    --build) BUILD="$2"; shift 2 ;;
    --data) DATA="$2"; shift 2 ;;
    *) echo "frame-rate.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
for n in "$FRAMES" "$SKIP" "$ROUNDS"; do
  [[ "$n" =~ ^[0-9]{1,6}$ ]] || { echo "frame-rate.sh: '$n' is not a whole number" >&2; exit 2; }
done
[ "$FRAMES" -ge 1 ] && [ "$ROUNDS" -ge 1 ] || { echo "frame-rate.sh: --frames and --rounds start at 1" >&2; exit 2; }
PROGRAM="$BUILD/detonaut"
[ -x "$PROGRAM" ] || { echo "frame-rate.sh: no program at $PROGRAM (bash scripts/build.sh detonaut)" >&2; exit 1; }
[ -n "$DATA" ] || DATA="$BUILD/test-assets/DATA"
[ -d "$DATA" ] || { echo "frame-rate.sh: no DATA folder at $DATA (give one with --data)" >&2; exit 1; }

# All cases in one X server at the same size: start one unless this already runs inside it.
if [ -z "${FRAME_RATE_INSIDE_XVFB:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" env FRAME_RATE_INSIDE_XVFB=1 \
    bash "${BASH_SOURCE[0]}" --frames "$FRAMES" --skip "$SKIP" --rounds "$ROUNDS" --build "$BUILD" --data "$DATA"
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# Settings, converted sprites and replays of these runs stay out of the player's folder.
export XDG_DATA_HOME="$WORK/xdg" LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
export DETONAUT_FRAME_STATS="$SKIP"
mkdir -p "$XDG_DATA_HOME"
cat > "$WORK/empty.xml" <<'XML'
<?xml version="1.0"?>
<layout>
  <coords value="0,0,640,480"/>
  <screen_format/>
  <animation id="main"/>
</layout>
XML
TOTAL=$((SKIP + FRAMES + 1))
COMMON=(--allow-software-gl --no-sound --data "$DATA")

run_case() {
  local name="$1"; shift
  local out
  if ! out="$("$PROGRAM" "$@" 2>"$WORK/$name.err")"; then
    echo "frame-rate.sh: the $name run failed:" >&2
    cat "$WORK/$name.err" >&2
    exit 1
  fi
  local line
  line="$(grep '^frame stats:' <<<"$out" || true)"
  [ -n "$line" ] || { echo "frame-rate.sh: the $name run printed no frame stats" >&2; exit 1; }
  # "... : 19.20 ms per frame (52.1 frames/s); drawing 2.91 ms per drawn frame (600 drawn); CPU 4.80 ms per frame"
  sed -E "s/^.*: ([0-9.]+) ms per frame \(([0-9.]+) frames\/s\); drawing ([0-9.]+) ms.*CPU ([0-9.]+) ms per frame$/\1 \2 \3 \4/" \
    <<<"$line" | {
    read -r ms fps draw cpu
    printf '%-16s %10s %8s %12s %10s\n' "$name" "$ms" "$fps" "$draw" "$cpu"
  }
}

echo "$FRAMES frames after the first $SKIP of each run, 1024 x 768, Mesa software renderer"
printf '%-16s %10s %8s %12s %10s\n' case "ms/frame" "frames/s" "drawing ms" "CPU ms"
for ((round = 1; round <= ROUNDS; ++round)); do
  run_case "empty loop" "${COMMON[@]}" --layout "$WORK/empty.xml" --screenshot "$WORK/empty.png" --frames "$TOTAL"
  run_case "main menu" "${COMMON[@]}" --layout layout_menu.xml --screenshot "$WORK/menu.png" --frames "$TOTAL"
  run_case "10-player match" --simulate --watch --players 10 --seed 1 --quiet "${COMMON[@]}" \
    --screenshot "$WORK/match.png" --frames "$TOTAL"
done
