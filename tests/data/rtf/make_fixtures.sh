#!/usr/bin/env bash
# Regenerates the LibreOffice-written fixtures (lo_*.rtf) from their sources beside them.
set -euo pipefail
cd "$(dirname "$0")"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
run() { soffice -env:UserInstallation=file://"$profile" --headless "$@" >/dev/null 2>&1; }
run --infilter="HTML (StarWriter)" --convert-to rtf lo_formats.html lo_structures.html
run --infilter="Text (encoded):UTF8" --convert-to rtf lo_plain.txt
