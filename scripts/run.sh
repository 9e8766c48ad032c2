#!/usr/bin/env bash
# Installs what is missing, builds what the game needs (the program, its
# resource folder and the data-set generator; the tests and benchmarks are left
# to scripts/test.sh), makes the free data set when there is no DATA folder,
# and starts the game. Arguments are passed to the game.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DETONAUT_BUILD_DIR:-$ROOT/build}"
bash "$ROOT/scripts/install-deps.sh"
bash "$ROOT/scripts/build.sh" detonaut runtime_res make_free_data
GENERATOR="$BUILD/tools/make_free_data/make_free_data"
if [ -x "$GENERATOR" ] && [ ! -d "$BUILD/res/DATA" ]; then
  "$GENERATOR" "$BUILD/res/DATA"
fi
exec "$BUILD/detonaut" "$@"
