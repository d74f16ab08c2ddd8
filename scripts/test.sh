#!/usr/bin/env bash
# Installs what is missing (test tools included), builds the debug build into build/dev/ and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev -j "$(nproc)"
