#!/bin/sh
# Builds the libFuzzer target with clang, replays the seed corpus through it, then
# fuzzes for a bounded time (FUZZ_SECONDS, default 120). Findings land in
# fuzz/crashes/ (commit a reproducer there once fixed: the replay test runs it).
# The bounded run starts from the seeds alone with a fixed seed and a fixed number of
# runs (FUZZ_SEED, FUZZ_RUNS), so that a gate run can be repeated input for input;
# set FUZZ_SEED=0 for a fresh random exploration.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
corpus=${FUZZ_CORPUS:-$root/../shared/corpus}
seconds=${FUZZ_SECONDS:-120}
seed=${FUZZ_SEED:-1}
runs=${FUZZ_RUNS:-60000}

# Configured by the fuzz preset (clang, QEL_FUZZ), like the other builds.
(cd "$root" && cmake --preset fuzz -B "$build" >/dev/null)
cmake --build "$build" --target fuzz_xls fuzz_formats
# The time is shared: half for the .xls reader, a quarter for the other formats, a quarter
# for their chunked readings.
formats_seconds=$((seconds / 4))
chunked_seconds=$((seconds / 4))
seconds=$((seconds - formats_seconds - chunked_seconds))

# 1. Replay: every seed once.
"$build/fuzz/fuzz_xls" -runs=0 -rss_limit_mb=1024 -timeout=20 "$corpus" "$root/fuzz/crashes"

# 2. Bounded fuzzing from the seeds; the working corpus stays out of the tree.
work="$build/fuzz/work"
rm -rf "$work"
mkdir -p "$work"
"$build/fuzz/fuzz_xls" -seed="$seed" -runs="$runs" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
  -max_len=1048576 -artifact_prefix="$root/fuzz/crashes/" "$work" "$corpus"

# 3. The other formats' readers, the same way. Seeds: the format fixtures as they are, and
# their worksheet and content XML and text behind the byte that routes them to one reader.
modern=${FUZZ_MODERN_CORPUS:-$corpus/../corpus-modern}
seeds="$build/fuzz/format-seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
fixtures="$root/tests/excel/formats"
for f in "$fixtures"/*.xlsx "$fixtures"/*.xlsm; do
  { printf x; unzip -p "$f" 'xl/worksheets/*.xml' 2>/dev/null; } | head -c 1048576 >"$seeds/x-$(basename "$f")" || true
done
for f in "$fixtures"/*.ods; do
  { printf o; unzip -p "$f" content.xml 2>/dev/null; } | head -c 1048576 >"$seeds/o-$(basename "$f")" || true
done
for f in "$fixtures"/*.xlsb $( [ -d "$modern" ] && echo "$modern"/*.xlsb ); do
  { printf b; unzip -p "$f" 'xl/worksheets/*.bin' 2>/dev/null; } | head -c 1048576 >"$seeds/b-$(basename "$f")" || true
done
for f in "$fixtures"/*.csv "$fixtures"/*.txt; do
  { printf c; cat "$f"; } >"$seeds/c-$(basename "$f")"
  { printf d; cat "$f"; } >"$seeds/d-$(basename "$f")"
done
# Whole files, the encrypted packages among them (their compound files, then their packages).
for f in "$fixtures"/*.xlsx "$fixtures"/*.xlsm "$fixtures"/*.xlsb "$fixtures"/*.ods "$fixtures"/*.csv "$fixtures"/*.txt; do
  cp "$f" "$seeds/"
done
"$build/fuzz/fuzz_formats" -runs=0 -rss_limit_mb=1024 -timeout=20 "$seeds" $( [ -d "$modern" ] && echo "$modern" )
work="$build/fuzz/format-work"
rm -rf "$work"
mkdir -p "$work"
"$build/fuzz/fuzz_formats" -seed="$seed" -runs="$runs" -max_total_time="$formats_seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
  -max_len=1048576 -artifact_prefix="$root/fuzz/crashes/" "$work" "$seeds"

# 4. The chunked readings (a part cut into chunks parsed on several threads, which the small
# seeds above never reach): the corpus's and the fixtures' sheets, shared strings, contents
# and texts behind the byte of their mode and a byte that picks the chunk size (16 bytes to
# 2 KB, one after another), each cut to 64 KB; the target checks that the chunks read as the
# part read in one pass does, and behind R (sheets) and Q (shared strings) that the chunk
# scanner reads the chunks as the XML parser alone does.
seeds="$build/fuzz/chunked-seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
chunked() {  # chunked MODE NAME: standard input behind MODE and a chunk byte ('0' to '7'), into the seeds
  n=$(ls "$seeds" | wc -l)
  { printf "%s%d" "$1" $((n % 8)); cat; } | head -c 65536 >"$seeds/$1-$2"
  [ "$(wc -c <"$seeds/$1-$2")" -gt 2 ] || rm -f "$seeds/$1-$2"
}
for f in "$fixtures"/*.xlsx "$fixtures"/*.xlsm $( [ -d "$modern" ] && echo "$modern"/*.xlsx "$modern"/*.xlsm ); do
  unzip -p "$f" xl/worksheets/sheet1.xml 2>/dev/null | chunked X "$(basename "$f")"
  unzip -p "$f" xl/worksheets/sheet1.xml 2>/dev/null | chunked R "$(basename "$f")"
  unzip -p "$f" xl/sharedStrings.xml 2>/dev/null | chunked S "$(basename "$f")"
  unzip -p "$f" xl/sharedStrings.xml 2>/dev/null | chunked Q "$(basename "$f")"
done
for f in "$fixtures"/*.ods $( [ -d "$modern" ] && echo "$modern"/*.ods ); do
  unzip -p "$f" content.xml 2>/dev/null | chunked O "$(basename "$f")"
done
for f in "$fixtures"/*.csv "$fixtures"/*.txt $( [ -d "$modern" ] && echo "$modern"/*.csv ); do
  chunked T "$(basename "$f")" <"$f"
done
"$build/fuzz/fuzz_formats" -runs=0 -rss_limit_mb=1024 -timeout=20 "$seeds"
work="$build/fuzz/chunked-work"
rm -rf "$work"
mkdir -p "$work"
"$build/fuzz/fuzz_formats" -seed="$seed" -runs="$runs" -max_total_time="$chunked_seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
  -max_len=1048576 -artifact_prefix="$root/fuzz/crashes/" "$work" "$seeds"
