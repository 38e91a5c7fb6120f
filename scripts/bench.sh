#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ (Release) and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
ZQ_BUILD_DIR=build-bench ./scripts/build.sh -DCMAKE_BUILD_TYPE=Release -DZQ_BUILD_TESTS=OFF -DZQ_BUILD_BENCH=ON
for b in build-bench/bench/*_bench; do
  echo "== $b"
  "$b" "$@"
done
