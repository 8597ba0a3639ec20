#!/usr/bin/env bash
# run_encrypted.sh BIN_DIR FORMATS_DIR RECEIVED_DIR: the test host imports the opening-stock
# sample encrypted with the default password, by agile encryption (AES-256, SHA-512) and by
# standard encryption (AES-128, SHA-1), through QelImport.dll; the save service must receive
# what the Linux build's does for the plain workbook (RECEIVED_DIR/opening_stock.json, which
# the Linux test also checks for these two files). A package with another password and one
# whose integrity check fails are refused with the Linux build's messages, nothing saved.
set -euo pipefail
bin=$1 formats=$2 expected=$3
export WINEDEBUG=-all
wine=${QEL_WINE:?no loader named} sys="C:\\windows\\${QEL_WINE_SYSTEM:?no system folder named}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
w() { winepath -w "$1"; }
for dll in nvx10.dll QelImport.dll; do "$wine" "$sys\\regsvr32.exe" /s "$(w "$bin/$dll")"; done
echo "GSPCheck=0" > "$work/settings.txt"
fail=0
run() {  # run NAME FILE: the opening-stock import in batch mode; its status
  local status=0
  "$wine" "$bin/qelhost.exe" --type 2 --batch --file "$(w "$formats/$2")" --settings "$(w "$work/settings.txt")" \
    --received "$(w "$work/$1.json")" > "$work/$1.out" 2>&1 || status=$?
  return $status
}
for kind in agile standard; do
  if ! run "$kind" "opening_stock_$kind.xlsx"; then
    echo "$kind: qelhost failed"; cat "$work/$kind.out"; fail=1; continue
  fi
  if [ ! -f "$work/$kind.json" ]; then
    echo "$kind: the save service wrote nothing"; cat "$work/$kind.out"; fail=1
  elif ! diff -u "$expected/opening_stock.json" "$work/$kind.json"; then
    echo "$kind: differs from the Linux build"; fail=1
  else
    echo "$kind encryption: imported as on Linux"
  fi
done
while IFS='|' read -r name file message; do
  status=0
  run "$name" "$file" || status=$?
  for want in "打开EXCEL文件错误，请检查文件路径与文件类型。" "错误号：1004" "${message/PATH/$(w "$formats/$file")}"; do
    grep -qF "$want" "$work/$name.out" || { echo "$name: no \"$want\""; cat "$work/$name.out"; fail=1; }
  done
  [ "$status" -eq 3 ] || { echo "$name: exit $status, not 3"; fail=1; }
  [ ! -f "$work/$name.json" ] || { echo "$name: a save service was called"; fail=1; }
done <<'CASES'
other_password|other_password_agile.xlsx|工作簿“PATH”受密码保护，无法打开。
integrity_broken|integrity_broken_agile.xlsx|文件“PATH”已损坏，无法读取。
CASES
exit $fail
