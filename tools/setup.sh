#!/usr/bin/env bash
# Installs everything the project needs on a Debian 12 machine. Idempotent: when every
# package is already there it installs nothing and prints nothing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format
  # static checks (tests label tidy); 16, as 14 cannot parse std::source_location
  clang-tidy-16
  # fuzz targets (the fuzz preset)
  clang-14 libfuzzer-14-dev
  # back end
  libcurl4-openssl-dev nlohmann-json3-dev libsimdjson-dev libicu-dev libbrotli-dev libssl-dev
  # desktop shell
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev openssl tinyproxy
  xvfb xauth x11-utils xdotool xclip dbus-daemon webkit2gtk-driver fonts-noto-cjk fonts-noto-color-emoji imagemagick
  # page pictures; application icons (tools/make_icons.sh)
  qrencode icnsutils
  # the release package's check (Debian's own package checker)
  lintian
  # page build; where this Node is older than the page tools need (Debian 12's is 18), configuring
  # installs a newer one from the npm registry into the build tree (page/CMakeLists.txt)
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  if [ "$p" = nodejs ] || [ "$p" = npm ]; then
    command -v "${p/nodejs/node}" >/dev/null 2>&1 && continue
  fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

