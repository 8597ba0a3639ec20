#!/usr/bin/env bash
# A 1,000,000-row opening-stock .xlsx imported by the 32-bit build in the 32-bit test
# host under Wine: the process's memory as the save begins (the component runs in it;
# goal under 1 GB), and whether the import completed (the save service writes what it
# received piece by piece, never as one text).
#   bash bench/win32/large_xlsx_32bit.sh [DATA_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
data=${1:-build/bench-data} rows=1000000
file=$data/opening_stock_1m.xlsx
[ -f "$file" ] || /usr/bin/python3 bench/excel/make_large_xlsx.py "$file" "$rows" >/dev/null
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
wineserver -w
wine32=/usr/lib/wine/wine bin=${QEL_WIN32_BIN:-build/windows32/bin}
for dll in nvx10.dll QelImport.dll; do "$wine32" 'C:\windows\syswow64\regsvr32.exe' /s "$(winepath -w "$bin/$dll")"; done
echo "GSPCheck=0" > "$work/settings.txt"
start=$(date +%s.%N)
status=0
"$wine32" "$bin/qelhost.exe" --type 2 --batch --memory --file "$(winepath -w "$file")" \
  --settings "$(winepath -w "$work/settings.txt")" --received "$(winepath -w "$work/received.json")" \
  > "$work/out.txt" 2>&1 || status=$?
end=$(date +%s.%N)
grep -F "qelhost: at the save" "$work/out.txt" || echo "the save service was not reached"
tail -n 3 "$work/out.txt"
records=$(grep -c '^    {' "$work/received.json" 2>/dev/null || true)
echo "1,000,000-row .xlsx, 32-bit build in the 32-bit host: exit $status, ${records:-0} records received," \
  "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }') s"
