#!/usr/bin/env bash
# Makes the Debian package of the release build and holds it to Debian's package checker:
#   tools/make-package.sh [cmake options, e.g. -DNOTES_SERVICE_ORIGIN=https://notes.example.com]
# Writes build/release/memoquill_<version>_amd64.deb and its debugging symbols,
# memoquill-dbgsym_<version>_amd64.ddeb, and fails when lintian reports an error or a warning on
# either.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release "$@" >/dev/null
cmake --build --preset release
cd build/release
rm -f memoquill*.deb memoquill*.ddeb
cpack -G DEB >/dev/null
packages=(memoquill_*_amd64.deb memoquill-dbgsym_*_amd64.ddeb)
echo "make-package: ${packages[*]}"
# lintian warns that it runs as root; its findings go to standard output.
lintian --fail-on error,warning "${packages[@]}" 2> >(grep -v '^running with root privileges' >&2)
