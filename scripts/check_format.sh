#!/usr/bin/env bash
# Fails when a C++ file of the repository is not as the committed .clang-format (clang-format 14)
# lays it out; `clang-format -i <file>` mends it.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
