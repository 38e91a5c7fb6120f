#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh -DZQ_BUILD_TESTS=ON -DZQ_WERROR=ON
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${ZQ_BUILD_DIR:-build}" --output-on-failure --parallel "$(nproc)" --timeout 300

# The fuzz targets: built with clang and run a few seconds each over their
# corpus, so the fuzz build cannot break unnoticed.
ZQ_FUZZ_SKIP_DEPS=1 ./scripts/fuzz.sh --smoke 5
