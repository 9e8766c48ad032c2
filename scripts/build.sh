#!/usr/bin/env bash
# Configures and builds the tree into build/ (or $DETONAUT_BUILD_DIR).
# Arguments starting with -D are passed to the configure step; any other
# argument names a target to build (none: everything).
#   bash scripts/build.sh                          everything
#   bash scripts/build.sh detonaut make_free_data  just the game and the generator
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DETONAUT_BUILD_DIR:-$ROOT/build}"
# Build folders of one tree share the compiler cache (paths are taken relative to the tree).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# The test programs' precompiled header is cached too (ccache needs these to
# take a compile that uses one).
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
JOBS="$(nproc 2>/dev/null || echo 2)"
options=()
targets=()
for arg in "$@"; do
  case "$arg" in
    -D*) options+=("$arg") ;;
    *) targets+=(--target "$arg") ;;
  esac
done
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${options[@]+"${options[@]}"} >/dev/null
cmake --build "$BUILD" -j "$JOBS" ${targets[@]+"${targets[@]}"}
