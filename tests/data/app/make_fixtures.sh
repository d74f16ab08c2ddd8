#!/usr/bin/env bash
# Regenerates the LibreOffice-written header (lo_header.rtf) from its source beside it.
set -euo pipefail
cd "$(dirname "$0")"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
soffice -env:UserInstallation=file://"$profile" --headless --infilter="HTML (StarWriter)" \
    --convert-to rtf lo_header.html >/dev/null 2>&1
