#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ (only them: every
# target of that build carries the sanitizers) and runs one of them over its
# corpus, or, with --smoke SECONDS, every target for that long each:
#   scripts/fuzz.sh cp1252_fuzz -max_total_time=60
#   scripts/fuzz.sh --smoke 5
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${ZQ_FUZZ_BUILD_DIR:-build-fuzz}
if [ -z "${ZQ_FUZZ_SKIP_DEPS:-}" ]; then ./scripts/install-deps.sh; fi
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DZQ_BUILD_TESTS=OFF -DZQ_BUILD_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$BUILD_DIR" --target fuzz --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# The seeds kept in fuzz/corpus/<target>/ start every run; what a run finds
# goes to the build folder's corpus.
run_one() {
  local target=$1
  shift
  mkdir -p "$BUILD_DIR/corpus/$target"
  local seeds=()
  if [ -d "fuzz/corpus/$target" ]; then seeds=("fuzz/corpus/$target"); fi
  # Crashes, slow units and time-outs are written to the build folder, never
  # to wherever the script was started.
  QT_QPA_PLATFORM=offscreen "$BUILD_DIR/fuzz/$target" -artifact_prefix="$BUILD_DIR/" \
    "$BUILD_DIR/corpus/$target" "${seeds[@]}" "$@"
}

if [ "${1:-}" = "--smoke" ]; then
  seconds=${2:-5}
  for exe in "$BUILD_DIR"/fuzz/*_fuzz; do
    target=$(basename "$exe")
    echo "fuzz: $target for ${seconds}s"
    run_one "$target" -max_total_time="$seconds" 2>"$BUILD_DIR/$target.log" || {
      tail -n 40 "$BUILD_DIR/$target.log" >&2
      echo "fuzz: $target found a fault (see $BUILD_DIR/$target.log)" >&2
      exit 1
    }
    grep -E '^(#[0-9]+: *)?Done|^#[0-9]+.*DONE' "$BUILD_DIR/$target.log" | tail -n 1 || true
  done
  exit 0
fi
target=${1:?name of a fuzz target, or --smoke SECONDS}
shift
run_one "$target" "$@"
