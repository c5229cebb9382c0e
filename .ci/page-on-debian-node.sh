#!/usr/bin/env bash
# CI: builds the page and runs its tests the way a stock Debian 12 does, with Debian's own Node 18,
# without installing it. The packages are unpacked into a temporary folder, their node is put first
# on PATH, and a private mount namespace lays their /usr/share/nodejs (where Debian's node loads
# some of its built-in modules from) over /usr/share for this one step only.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d "${TMPDIR:-/tmp}/debian-node.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Debian's own build of nodejs; a newer one from elsewhere may be installed on this machine.
debian_nodejs() { apt-cache madison nodejs | awk -F'|' '{gsub(/ /, "", $2)} $2 ~ /dfsg/ {print $2; exit}'; }
version=$(debian_nodejs)
if [ -z "$version" ]; then
  apt-get update -qq
  version=$(debian_nodejs)
fi
[ -n "$version" ] || { echo "page-on-debian-node: no Debian nodejs in the package lists" >&2; exit 1; }
(cd "$work" && apt-get download -qq "nodejs=$version" libnode108 \
  node-acorn node-cjs-module-lexer node-undici node-busboy node-xtend 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
for deb in "$work"/*.deb; do dpkg -x "$deb" "$work/root"; done
[ -x "$work/root/usr/bin/node" ] || { echo "page-on-debian-node: Debian's nodejs did not download" >&2; exit 1; }

mkdir "$work/bin"
cat >"$work/bin/node" <<WRAPPER
#!/bin/sh
LD_LIBRARY_PATH="$work/root/usr/lib/x86_64-linux-gnu" exec "$work/root/usr/bin/node" "\$@"
WRAPPER
chmod +x "$work/bin/node"

namespace=(--mount)
[ "$(id -u)" -ne 0 ] && namespace=(--map-root-user --mount)
WORK=$work unshare "${namespace[@]}" bash -euo pipefail -c '
  mount -t overlay debian-node -o "lowerdir=$WORK/root/usr/share:/usr/share" /usr/share
  export PATH="$WORK/bin:$PATH"
  echo "== the page with Debian'"'"'s node $(node --version) ($(command -v node))"
  node --version | grep -q "^v18\."
  cmake -S . -B "$WORK/build" -G Ninja -DMEMOQUILL_BUILD_BENCH=OFF >"$WORK/configure.log" 2>&1 ||
    { cat "$WORK/configure.log"; exit 1; }
  grep "Node" "$WORK/configure.log" || true
  cmake --build "$WORK/build" --target memoquill_page
  ctest --test-dir "$WORK/build" -L page --output-on-failure
'
