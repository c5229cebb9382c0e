#!/usr/bin/env bash
# Runs one command inside a private X display (Xvfb) and a private session bus, then stops both and
# exits with the command's exit code. Tests of the real window use it as their launcher:
#   tools/xvfb-session.sh <command> [args...]
set -uo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-session.XXXXXX")
xvfb_pid=""
bus_pid=""
cleanup() {
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# -displayfd picks a free display number and writes it once the server accepts clients.
# No key auto-repeat: a loaded machine can deliver a typed key's release late, which would repeat it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -r -ardelay 30000 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "xvfb-session: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '\n' <"$work/display")"

# Without a bus of its own GLib would autolaunch one that outlives the test.
dbus-daemon --session --fork --address="unix:dir=$work" --print-address=3 --print-pid=4 \
  3>"$work/bus.address" 4>"$work/bus.pid" || { echo "xvfb-session: dbus-daemon did not start" >&2; exit 1; }
bus_pid=$(tr -d '\n' <"$work/bus.pid")
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus.address")

# Tests only: without it WebKit probes EGL in software (slower start, far more memory).
export WEBKIT_DISABLE_DMABUF_RENDERER=1
export NO_AT_BRIDGE=1
export GTK_USE_PORTAL=0

"$@"
rc=$?
exit $rc
