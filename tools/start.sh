#!/usr/bin/env bash
# Sets up and builds the client against the stand-in notes service on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
