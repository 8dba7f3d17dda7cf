#!/bin/sh
# Builds the grouping bench in a Release tree of its own and runs it: how
# many diskettes each way of choosing needs, fresh and in use, side by side.
# fpart and dirsplit join when installed (apt-get install -y fpart
# genisoimage); arguments are passed on (--sets-scale PERCENT,
# --no-external, --dirsplit-trials N).
set -eu
cd "$(dirname "$0")/.."
build_dir="${VELMORA_BENCH_DIR:-build-bench}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target group_bench >/dev/null
"$build_dir/bench/group_bench" "$@"
