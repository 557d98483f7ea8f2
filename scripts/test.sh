#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
# Extra arguments go to ctest (for example -R TextRules).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build_dir=${QUILL_BUILD_DIR:-build}
cd "$build_dir"
# A run that finds no tests (a wrong -R, a suite that lost its cases) fails.
ctest --output-on-failure --no-tests=error -j"$(nproc)" "$@"
