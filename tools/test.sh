#!/usr/bin/env bash
# Sets up, builds and runs every test: the optimised build, the ASan + UBSan build, then each fuzz
# target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
for preset in dev asan fuzz; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
