#!/usr/bin/env bash
# Installs the release package made by tools/make-package.sh with apt, starts the installed program
# in a private X display and waits for its page to show in its window, then removes the package and
# fails if any of its files is left behind. It installs into the system, so it needs root (or sudo)
# and refuses to run where memoquill is installed already; CI runs it on its throwaway machine.
# The window's picture is kept in build/release/package-check/window.png.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
apt_get() { $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=300 "$@"; }
installed() { dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^.[^n]'; }

shopt -s nullglob
packages=("$root"/build/release/memoquill_*_amd64.deb "$root"/build/release/memoquill-dbgsym_*_amd64.ddeb)
shopt -u nullglob
if [ ${#packages[@]} -ne 2 ]; then
  echo "check-package-install: run tools/make-package.sh first (found: ${packages[*]:-nothing})" >&2
  exit 1
fi
for name in memoquill memoquill-dbgsym; do
  if installed "$name"; then
    echo "check-package-install: $name is installed on this machine; this check would remove it" >&2
    exit 1
  fi
done

out="$root/build/release/package-check"
rm -rf "$out"
mkdir -p "$out/home"
remove() { installed memoquill && apt_get remove memoquill memoquill-dbgsym >/dev/null; }
trap remove EXIT

echo "check-package-install: installing ${packages[*]##*/}"
apt_get install --no-install-recommends "${packages[@]}" >/dev/null
dpkg-query -L memoquill memoquill-dbgsym >"$out/files"
[ "$(command -v memoquill)" = /usr/bin/memoquill ] || { echo "check-package-install: no /usr/bin/memoquill" >&2; exit 1; }

# The page is up once it has asked for the settings through the bridge and the window shows more
# than a blank page.
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$out/home" OUT="$out" tools/xvfb-session.sh bash -c '
  memoquill 2>"$OUT/stderr" & pid=$!
  trap "kill $pid 2>/dev/null; wait $pid 2>/dev/null" EXIT
  for _ in $(seq 120); do
    kill -0 $pid 2>/dev/null || { echo "check-package-install: the program ended" >&2; exit 1; }
    window=$(xdotool search --onlyvisible --name "^岚知鹊笔记本\$" 2>/dev/null | head -n1)
    if [ -n "$window" ] && grep -q "^read_config: " "$OUT/stderr" &&
       import -window "$window" "$OUT/window.png" 2>/dev/null &&
       [ "$(convert "$OUT/window.png" -format %k info:)" -gt 200 ]; then
      sleep 1  # for the pictures in the kept screenshots
      import -window "$window" "$OUT/window.png"
      import -window root "$OUT/screen.png"
      exit 0
    fi
    sleep 0.5
  done
  echo "check-package-install: no window with the page in 60 s" >&2
  exit 1
' || { cat "$out/stderr" >&2; exit 1; }
echo "check-package-install: the installed program showed its window ($out/window.png)"

apt_get remove memoquill memoquill-dbgsym >/dev/null
trap - EXIT
if dpkg-query -W memoquill memoquill-dbgsym >/dev/null 2>&1; then
  echo "check-package-install: dpkg still knows the packages after their removal" >&2
  exit 1
fi
# Every path the packages had is gone, but for folders that other packages share (/usr/share/man/man1).
left=0
while read -r path; do
  [ "$path" = /. ] && continue
  if { [ -e "$path" ] || [ -L "$path" ]; } && ! dpkg-query -S "$path" >/dev/null 2>&1; then
    echo "check-package-install: left behind: $path" >&2
    left=1
  fi
done <"$out/files"
[ $left -eq 0 ] || exit 1
echo "check-package-install: removed, nothing left of its $(wc -l <"$out/files") paths; the user's own files stay:"
(cd "$out/home" && find . -mindepth 1 -maxdepth 3 | sort | sed 's|^\./|  ~/|')
