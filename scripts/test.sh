#!/usr/bin/env bash
# Installs what is needed, builds with the tests into build/ (ZQ_BUILD_DIR),
# and runs every test. scripts/run.sh builds in a folder of its own, so the
# test programs here are always the ones just built.
set -euo pipefail
cd "$(dirname "$0")/.."
export ZQ_BUILD_DIR=${ZQ_BUILD_DIR:-build}
./scripts/install-deps.sh
./scripts/build.sh -DZQ_BUILD_TESTS=ON -DZQ_WERROR=ON
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$ZQ_BUILD_DIR" --output-on-failure --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --timeout 300

# The fuzz targets: built with clang and run a few seconds each over their
# corpus, so the fuzz build cannot break unnoticed.
ZQ_FUZZ_SKIP_DEPS=1 ./scripts/fuzz.sh --smoke 5
