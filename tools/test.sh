#!/usr/bin/env bash
# Sets up, builds and runs every test: the optimised build, then the ASan + UBSan build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
for preset in dev asan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
