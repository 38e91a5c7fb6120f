#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs one of them:
#   scripts/fuzz.sh cp1252_fuzz -max_total_time=60
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
ZQ_BUILD_DIR=build-fuzz ./scripts/build.sh -DCMAKE_CXX_COMPILER=clang++ -DZQ_BUILD_TESTS=OFF -DZQ_BUILD_FUZZ=ON
target=${1:?name of a fuzz target}
shift
mkdir -p "build-fuzz/corpus/$target"
exec "build-fuzz/fuzz/$target" "build-fuzz/corpus/$target" "$@"
