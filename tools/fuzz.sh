#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset, clang) and fuzzes each for a while,
# starting from its stored corpus in fuzz/corpus/<name>. Inputs it discovers are
# kept in build/fuzz/corpus/<name>; a crashing input is written to
# build/fuzz/artifacts/ and fails the run.
#   tools/fuzz.sh [SECONDS_PER_TARGET]   (default 10)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
cd "$here"

targets=()
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" _fuzz.cpp)
  targets+=("$name")
done

if [ ! -f build/fuzz/CMakeCache.txt ]; then
  cmake --preset fuzz >/dev/null
fi
cmake --build build/fuzz --target "${targets[@]/#/fuzz_}"

# Qt keeps some allocations until exit; leaks are not what this run looks for.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
mkdir -p build/fuzz/artifacts
for name in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$name"
  echo "== fuzz_$name for ${seconds}s"
  log="build/fuzz/$name.log"
  if ! "build/fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="build/fuzz/artifacts/${name}-" -print_final_stats=1 \
      "build/fuzz/corpus/$name" "fuzz/corpus/$name" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz_$name failed; the input is in build/fuzz/artifacts/" >&2
    exit 1
  fi
  grep -E "^stat::(number_of_executed_units|peak_rss_mb)" "$log" || true
done
