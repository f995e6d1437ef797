#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it.
#   tools/check-format.sh          list the files and fail
#   tools/check-format.sh --fix    rewrite them in place
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run --Werror)
[ "${1:-}" = --fix ] && mode=(-i)
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if ! clang-format "${mode[@]}" "${files[@]}" 2>/tmp/zelk-format.$$; then
  grep -o '^[^:]*\.\(cpp\|h\):' /tmp/zelk-format.$$ | sort -u | sed 's/:$//; s/^/needs clang-format: /' >&2
  rm -f /tmp/zelk-format.$$
  echo "run tools/check-format.sh --fix" >&2
  exit 1
fi
rm -f /tmp/zelk-format.$$
