#!/usr/bin/env bash
# Formats the tree's C++ sources with .clang-format, or checks that they are.
#
#   bash scripts/format.sh            formats every tracked .cpp and .h in place
#   bash scripts/format.sh --check    changes nothing; lists the files that the
#                                     formatter would change and fails if any
#   bash scripts/format.sh FILE...    formats only these files
#
# The style is the one of clang-format 14 (Debian 12's); another version may
# place a few lines differently, so the check runs only with that one.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FORMAT="${CLANG_FORMAT:-clang-format-14}"
if ! command -v "$FORMAT" >/dev/null 2>&1; then
  echo "format.sh: $FORMAT is missing (bash scripts/install-deps.sh installs it)" >&2
  exit 2
fi

check=0
files=()
for arg in "$@"; do
  case "$arg" in
    --check) check=1 ;;
    -h|--help) sed -n '2,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "format.sh: unknown option '$arg' (--check, --help)" >&2; exit 2 ;;
    *) files+=("$arg") ;;
  esac
done
if [ ${#files[@]} -eq 0 ]; then
  cd "$ROOT"
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi

if [ "$check" -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$FORMAT" -i
  exit 0
fi
unformatted=()
for f in "${files[@]}"; do
  if ! "$FORMAT" --dry-run --Werror "$f" >/dev/null 2>&1; then unformatted+=("$f"); fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "format.sh: these files are not formatted (bash scripts/format.sh FILE... formats them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
