#!/usr/bin/env bash
# run_window_imports.sh BIN_DIR SAMPLES_DIR RECEIVED_DIR: the test host imports each
# sample through the wizard's real window (qelhost --window: a driver thread fills the
# open dialog, picks the sheet, presses Next and answers the boxes), on a virtual
# display (on_display.sh); what its save services wrote must equal what the headless
# batch run and the Linux build's services receive (RECEIVED_DIR).
set -euo pipefail
bin=$1 samples=$2 expected=$3
export WINEDEBUG=-all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
w() { winepath -w "$1"; }
for dll in nvx10.dll QelImport.dll; do wine regsvr32 /s "$(w "$bin/$dll")"; done
fail=0
while read -r name type gsp file sheet; do
  echo "GSPCheck=$gsp" > "$work/settings.txt"
  args=(--type "$type" --window --file "$(w "$samples/$file")" --settings "$(w "$work/settings.txt")"
        --received "$(w "$work/$name.json")")
  [ "$sheet" = "-" ] || args+=(--sheet "$sheet")
  # The first window of a fresh prefix on a new display has once hung under Wine before it
  # appeared (seen once in several clean runs); a run that times out is tried once more,
  # and what it saved is still compared below. Any other failure counts at once.
  rc=0
  timeout 120 wine "$bin/qelhost.exe" "${args[@]}" > "$work/$name.out" 2>&1 || rc=$?
  if [ "$rc" -eq 124 ]; then
    echo "$name: the window did not finish within 120 s; trying once more"
    rm -f "$work/$name.json"
    wineserver -k >/dev/null 2>&1 || true
    rc=0
    timeout 120 wine "$bin/qelhost.exe" "${args[@]}" > "$work/$name.out" 2>&1 || rc=$?
  fi
  if [ "$rc" -ne 0 ]; then
    echo "qelhost --window failed for $name:"; cat "$work/$name.out"; fail=1; continue
  fi
  [ -f "$work/$name.json" ] || { echo "$name: the save service wrote nothing"; cat "$work/$name.out"; fail=1; continue; }
  if diff -u "$expected/$name.json" "$work/$name.json"; then
    echo "$name: through the window as in the batch run"
  else
    echo "$name: differs"; fail=1
  fi
  grep -q "^\[7\] 导入结束" "$work/$name.out" || { echo "$name: step 7 not shown"; cat "$work/$name.out"; fail=1; }
done <<'LIST'
baseprice 1 0 baseprice.xls -
opening_stock 2 0 opening_stock.xls -
stock_count_standard 3 0 stock_count_standard.xls -
stock_count_gsp 3 1 stock_count_gsp.xls -
LIST
exit $fail
