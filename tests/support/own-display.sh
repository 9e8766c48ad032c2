#!/usr/bin/env bash
# Runs a command on an X server of its own: tests that show the program's real
# window and press keys in it run side by side, and no window takes another's
# keyboard. Xvfb picks a free display itself (-displayfd), so parallel starts
# never race for a number. Listing a test program's tests needs no display.
#   own-display.sh PROGRAM [ARGS...]
set -u
for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then exec "$@"; fi
done

dir="$(mktemp -d "${TMPDIR:-/tmp}/detonaut-display-XXXXXX")" || exit 125
mkfifo "$dir/ready" || exit 125
# -noreset: the tests open many short connections (xdotool); the server must
# not drop its state whenever the last one closes.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/ready" 2>"$dir/xvfb.log" &
xvfb=$!
stop() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap 'stop; exit 143' TERM INT HUP

display=""
# Xvfb writes the display number once it accepts connections; a server that
# cannot start closes the pipe without one.
read -r -t 120 display <"$dir/ready"
if [ -z "$display" ]; then
  echo "own-display.sh: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  stop
  exit 125
fi

DISPLAY=":$display" "$@" &
child=$!
trap 'kill "$child" 2>/dev/null; wait "$child"; stop; exit 143' TERM INT HUP
wait "$child"
rc=$?
stop
exit "$rc"
