#!/usr/bin/env bash
# Configures and builds the project into build/ (Ninja), or ZQ_BUILD_DIR.
# Extra arguments go to the CMake configure step. CMAKE_BUILD_PARALLEL_LEVEL,
# when set, limits the parallel jobs; ZQ_BUILD_TARGETS, when set, names the
# only targets to build (blank-separated); ccache is used when installed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${ZQ_BUILD_DIR:-build}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
targets=()
for t in ${ZQ_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
