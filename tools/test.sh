#!/usr/bin/env bash
# Sets up, builds and runs every test: the optimised build, the ASan + UBSan build, each fuzz
# target for a bounded time, then the release build's Debian package held to lintian.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
for preset in dev asan fuzz; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
echo "== release package"
bash tools/make-package.sh
