#!/usr/bin/env bash
# Installs the Debian packages that lotdraw needs: `deps.sh run` for building and running the
# program, `deps.sh test` for the tests as well, `deps.sh package` for making its Debian package,
# `deps.sh ci` for everything CI does: the sanitizer and fuzz builds and the package's checks too.
set -euo pipefail

run_pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev qt6-qpa-plugins libgl-dev
          libjpeg-dev libgtest-dev libbenchmark-dev fonts-dejavu-core qt6-translations-l10n)
# libx11-dev and libxdamage-dev: the start-up benchmark's probe (bench/app/idle_probe.cpp).
test_pkgs=(xvfb xauth xdotool x11-apps imagemagick python3 python3-dbf python3-dbfread pgdbf
           unrtf poppler-utils libreoffice-writer-nogui libreoffice-calc-nogui time openbox
           x11-xkb-utils libx11-dev libxdamage-dev)
# CPack's Debian generator: dpkg-shlibdeps and dpkg-buildflags (dpkg-dev), and `file`, which it
# asks which files are programs.
package_pkgs=(dpkg-dev file)
ci_pkgs=(clang clang-format libclang-rt-14-dev lintian desktop-file-utils appstream)

pkgs=("${run_pkgs[@]}")
case "${1:-run}" in
    run) ;;
    test) pkgs+=("${test_pkgs[@]}") ;;
    package) pkgs+=("${package_pkgs[@]}") ;;
    ci) pkgs+=("${test_pkgs[@]}" "${package_pkgs[@]}" "${ci_pkgs[@]}") ;;
    *) echo "usage: $0 run|test|package|ci" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
