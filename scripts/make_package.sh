#!/usr/bin/env bash
# Makes the Debian package build/package/lotdraw_<version>_<arch>.deb: installs what is missing,
# builds the program with Debian's flags, and runs CPack. `apt install ./<the .deb>` installs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh package
# Debian's hardening (stack protector, fortified calls, read-only relocations, immediate
# binding) and source paths written relative to the tree. They count only when the build
# folder is first configured.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
cmake --preset package >/dev/null
cmake --build --preset package
cd build/package
rm -f lotdraw_*.deb
cpack -G DEB
