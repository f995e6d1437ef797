#!/usr/bin/env bash
# Configures and builds one preset (release, asan or fuzz) into build/<preset>.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-release}
cd "$here"
# ccache (when installed) shares objects between clones and worktrees: paths
# inside the tree are hashed relative to it, not by where the tree lies.
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
if [ ! -f "build/$preset/CMakeCache.txt" ]; then
  cmake --preset "$preset" >/dev/null
fi
cmake --build --preset "$preset"
