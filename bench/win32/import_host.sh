#!/usr/bin/env bash
# The 65,535-row opening-stock import through QelImport.dll in the test host under Wine,
# beside the Linux batch import of the same sheet (median of N runs each), and one
# late-bound Cells call through the COM bridge.
#   bash bench/win32/import_host.sh [DATA_DIR] [RUNS]
# DATA_DIR holds opening_stock.xls from bench/make_large_sheets.py (default build/bench-data).
set -euo pipefail
cd "$(dirname "$0")/../.."
data=${1:-build/bench-data} runs=${2:-5}
win=build/windows/bin linux=build/release/app/qelimport/qelimport
[ -f "$data/opening_stock.xls" ] || { echo "no $data/opening_stock.xls (run bench/make_large_sheets.py)"; exit 1; }
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
wineboot --init >/dev/null 2>&1
wineserver -w
for dll in nvx10.dll QelImport.dll; do wine regsvr32 /s "$(winepath -w "$win/$dll")"; done
echo "GSPCheck=0" > "$work/settings.txt"
sheet=$(winepath -w "$data/opening_stock.xls")

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timed() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f\n", e - s }'; }

wine_times=() linux_times=()
for _ in $(seq "$runs"); do
  wine_times+=("$(timed wine "$win/qelhost.exe" --type 2 --batch --file "$sheet" \
    --settings "$(winepath -w "$work/settings.txt")" --received "$(winepath -w "$work/received.json")")")
  rm -f "$work"/linux.db*
  linux_times+=("$(timed "$linux" --batch --type 2 --file "$data/opening_stock.xls" --db "sqlite:$work/linux.db")")
done
w=$(printf '%s\n' "${wine_times[@]}" | median)
l=$(printf '%s\n' "${linux_times[@]}" | median)
echo "opening stock, 65,535 rows: qelhost under Wine ${w} s, Linux batch ${l} s, ratio $(awk -v w="$w" -v l="$l" 'BEGIN { printf "%.2f", w / l }') (goal <= 3)"
wine "$win/bench_cells_call.exe" "$sheet"
