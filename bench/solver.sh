#!/bin/sh
# Builds the solver's bench in a Release tree of its own and runs it: the
# grouping's bins, bounds, proven share and time on the field's families
# and the file sets of diskettes. Arguments are passed on (--sets-scale
# PERCENT, --plan, --family WORD, --names PERCENT). VELMORA_LP=clp builds
# it on COIN-OR CLP instead of GLPK, in a tree of its own.
set -eu
cd "$(dirname "$0")/.."
lp="${VELMORA_LP:-glpk}"
build_dir="${VELMORA_BENCH_DIR:-build-bench}-$lp"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON -DBUILD_TESTING=OFF \
      -DVELMORA_LP="$lp" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target solver_bench >/dev/null
"$build_dir/bench/solver_bench" "$@"
