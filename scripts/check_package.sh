#!/usr/bin/env bash
# Checks the Debian package as Debian checks packages and prints what each check says: lintian
# (fails on an error), the menu entry (desktop-file-validate), the AppStream metadata
# (appstreamcli validate --no-net, fails on a warning), and that apt finds every dependency.
#   bash scripts/check_package.sh build/package/lotdraw_<version>_<arch>.deb
set -euo pipefail
deb=$(realpath "${1:?usage: $0 <the .deb>}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work"

echo "== lintian $(basename "$deb")"
status=0
lintian --fail-on error --display-info --pedantic "$deb" >"$work/lintian.txt" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian.txt" || echo "(no tags)"
if [ "$status" -ne 0 ]; then
    echo "lintian: the package has errors" >&2
    exit 1
fi

for entry in "$work"/usr/share/applications/*.desktop; do
    echo "== desktop-file-validate ${entry#"$work"}"
    desktop-file-validate "$entry"
    echo "(no errors)"
done
for metainfo in "$work"/usr/share/metainfo/*.xml; do
    echo "== appstreamcli validate --no-net ${metainfo#"$work"}"
    appstreamcli validate --no-net "$metainfo"
done

echo "== apt-get install --simulate $(basename "$deb")"
apt-get install --simulate "$deb" 2>/dev/null | grep -E '^(Inst|Conf) ' || {
    echo "apt cannot install the package" >&2
    exit 1
}
