#!/bin/sh
# Builds the libFuzzer target with clang, replays the seed corpus through it, then
# fuzzes for a bounded time (FUZZ_SECONDS, default 120). Findings land in
# fuzz/crashes/ (commit a reproducer there once fixed: the replay test runs it).
# The bounded run starts from the seeds alone with a fixed seed and a fixed number of
# runs (FUZZ_SEED, FUZZ_RUNS), so that a gate run can be repeated input for input;
# set FUZZ_SEED=0 for a fresh random exploration.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
corpus=${FUZZ_CORPUS:-$root/../shared/corpus}
seconds=${FUZZ_SECONDS:-120}
seed=${FUZZ_SEED:-1}
runs=${FUZZ_RUNS:-60000}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQEL_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_xls

# 1. Replay: every seed once.
"$build/fuzz/fuzz_xls" -runs=0 -rss_limit_mb=1024 -timeout=20 "$corpus" "$root/fuzz/crashes"

# 2. Bounded fuzzing from the seeds; the working corpus stays out of the tree.
work="$build/fuzz/work"
rm -rf "$work"
mkdir -p "$work"
"$build/fuzz/fuzz_xls" -seed="$seed" -runs="$runs" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
  -max_len=1048576 -artifact_prefix="$root/fuzz/crashes/" "$work" "$corpus"
