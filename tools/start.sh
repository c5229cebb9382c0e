#!/usr/bin/env bash
# Sets up and builds the client against the stand-in notes service on this machine, starts the
# stand-in with sample notes of three books, and opens the client. Closing the window stops the
# stand-in. The stand-in accepts the pairing code DEMO42.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset dev >/dev/null
# What the demo runs, and the test CA the client trusts the stand-in by; tools/test.sh builds the rest.
cmake --build --preset dev --target memoquill memoquill-standin memoquill_test_ca

build=build/dev
log=$(mktemp "${TMPDIR:-/tmp}/memoquill-standin.XXXXXX")
"$build/memoquill-standin" --seed books >"$log" 2>&1 &
standin=$!
stop_standin() {
  kill "$standin" 2>/dev/null || true
  wait "$standin" 2>/dev/null || true
  rm -f "$log"
}
trap stop_standin EXIT

for _ in $(seq 100); do
  grep -q 'listening on' "$log" && break
  if ! kill -0 "$standin" 2>/dev/null; then
    echo "start: the stand-in notes service did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
grep -q 'listening on' "$log" || { echo "start: the stand-in notes service did not answer" >&2; exit 1; }

echo "start: stand-in notes service on https://127.0.0.1:47443 with sample notes; pairing code DEMO42"
"$build/src/app/memoquill"
