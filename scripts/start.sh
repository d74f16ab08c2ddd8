#!/usr/bin/env bash
# Installs what is missing, builds the optimised program into build/release/lotdraw/ and starts it
# there, beside its tables and report templates.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake --preset release >/dev/null
cmake --build --preset release --target lotdraw
cd build/release/lotdraw
exec ./lotdraw
