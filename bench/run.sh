#!/bin/sh
# Builds the selection benchmark in a Release tree of its own and runs it.
# Arguments are passed on to the benchmark (for example
# --benchmark_filter=split). Needs Debian's libbenchmark-dev.
set -eu
cd "$(dirname "$0")/.."
build_dir="${VELMORA_BENCH_DIR:-build-bench}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON -DBUILD_TESTING=OFF
cmake --build "$build_dir" -j"$(nproc)" --target selection_bench
"$build_dir/bench/selection_bench" "$@"
