#!/usr/bin/env bash
# run_window_imports.sh BIN_DIR SAMPLES_DIR RECEIVED_DIR: the test host imports each
# sample through the wizard's real window (qelhost --window: a driver thread fills the
# open dialog, picks the sheet, presses Next and answers the boxes), on a virtual
# display (on_display.sh); what its save services wrote must equal what the headless
# batch run and the Linux build's services receive (RECEIVED_DIR).
set -euo pipefail
bin=$1 samples=$2 expected=$3
wine=${QEL_WINE:?no loader named} sys="C:\\windows\\${QEL_WINE_SYSTEM:?no system folder named}"
# Wine's own errors go with the run's output, which a failure shows.
export WINEDEBUG=fixme-all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
w() { winepath -w "$1"; }
for dll in nvx10.dll QelImport.dll; do "$wine" "$sys\\regsvr32.exe" /s "$(w "$bin/$dll")"; done
fail=0
while read -r name type gsp file sheet; do
  echo "GSPCheck=$gsp" > "$work/settings.txt"
  args=(--type "$type" --window --file "$(w "$samples/$file")" --settings "$(w "$work/settings.txt")"
        --received "$(w "$work/$name.json")")
  [ "$sheet" = "-" ] || args+=(--sheet "$sheet")
  # The driver gives up after 120 s, saying what was up, and ends the run; the timeout
  # only catches a host that hangs beyond that.
  rc=0
  timeout 180 "$wine" "$bin/qelhost.exe" "${args[@]}" > "$work/$name.out" 2>&1 || rc=$?
  [ "$rc" -ne 124 ] || echo "$name: qelhost did not end within 180 s"
  # The first window of a fresh prefix once never came up (Wine still starting its
  # desktop). A run whose window or open dialog did not appear is tried once more, once
  # in the whole test, after its output is shown; any other failure stands.
  if [ "$rc" -ne 0 ] && [ -z "${tried_again:-}" ] &&
     { [ "$rc" -eq 124 ] || grep -q "did not appear" "$work/$name.out"; }; then
    tried_again=1
    echo "$name: the window did not come up; its output, then one more try:"; cat "$work/$name.out"
    rc=0
    timeout 180 "$wine" "$bin/qelhost.exe" "${args[@]}" > "$work/$name.out" 2>&1 || rc=$?
    [ "$rc" -ne 124 ] || echo "$name: qelhost did not end within 180 s"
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
