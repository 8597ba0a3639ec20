#!/usr/bin/env bash
# The 65,535-row opening-stock import through QelImport.dll in the test host under Wine,
# 64-bit and 32-bit, beside the Linux batch import of the same file (median of N runs
# each), for the .xls and the .xlsx sheet; then one late-bound Cells call through the
# COM bridge.
#   bash bench/win32/import_host.sh [DATA_DIR] [RUNS]
# DATA_DIR gets opening_stock.xls (bench/make_large_sheets.py) and opening_stock.xlsx
# (bench/excel/make_large_xlsx.py) when they are not there (default build/bench-data).
# QEL_WIN_BIN64 / QEL_WIN_BIN32 name other bin folders (an earlier build, to compare).
set -euo pipefail
cd "$(dirname "$0")/../.."
data=${1:-build/bench-data} runs=${2:-5}
linux=build/release/app/qelimport/qelimport
[ -f "$data/opening_stock.xls" ] || /usr/bin/python3 bench/make_large_sheets.py "$data" >/dev/null
[ -f "$data/opening_stock.xlsx" ] || /usr/bin/python3 bench/excel/make_large_xlsx.py "$data/opening_stock.xlsx" >/dev/null
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
wineserver -w
declare -A wine=([64]=/usr/lib/wine/wine64 [32]=/usr/lib/wine/wine) sys=([64]=system32 [32]=syswow64)
declare -A bin=([64]=${QEL_WIN_BIN64:-build/windows/bin} [32]=${QEL_WIN_BIN32:-build/windows32/bin})
for b in 64 32; do
  for dll in nvx10.dll QelImport.dll; do
    "${wine[$b]}" "C:\\windows\\${sys[$b]}\\regsvr32.exe" /s "$(winepath -w "${bin[$b]}/$dll")"
  done
done
echo "GSPCheck=0" > "$work/settings.txt"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timed() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f\n", e - s }'; }

for ext in xls xlsx; do
  file=$data/opening_stock.$ext sheet=$(winepath -w "$data/opening_stock.$ext")
  linux_times=()
  declare -A times=()
  for _ in $(seq "$runs"); do
    for b in 64 32; do
      times[$b]+="$(timed "${wine[$b]}" "${bin[$b]}/qelhost.exe" --type 2 --batch --file "$sheet" \
        --settings "$(winepath -w "$work/settings.txt")" --received "$(winepath -w "$work/received.json")") "
    done
    rm -f "$work"/linux.db*
    linux_times+=("$(timed "$linux" --batch --type 2 --file "$file" --db "sqlite:$work/linux.db")")
  done
  l=$(printf '%s\n' "${linux_times[@]}" | median)
  for b in 64 32; do
    w=$(printf '%s\n' ${times[$b]} | median)
    # Where the time goes: the component's part ends where the host's save service begins
    # (it then records every record it received as JSON, through IDispatch).
    at=$("${wine[$b]}" "${bin[$b]}/qelhost.exe" --type 2 --batch --memory --file "$sheet" \
      --settings "$(winepath -w "$work/settings.txt")" --received "$(winepath -w "$work/received.json")" 2>&1 | tr -d '\r' |
      sed -n 's/.*, \([0-9.]*\) s after the start$/\1/p')
    echo "opening stock, 65,535 rows, .$ext: qelhost $b-bit under Wine ${w} s (${at:-?} s of it to the save)," \
      "Linux batch ${l} s, ratio $(awk -v w="$w" -v l="$l" 'BEGIN { printf "%.2f", w / l }') (goal <= 3)"
  done
  unset times
done
/usr/lib/wine/wine64 "${bin[64]}/bench_cells_call.exe" "$(winepath -w "$data/opening_stock.xls")"
