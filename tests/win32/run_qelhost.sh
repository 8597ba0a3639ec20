#!/usr/bin/env bash
# run_qelhost.sh BIN_DIR SAMPLES_DIR RECEIVED_DIR: the test host imports each sample in
# batch mode through QelImport.dll; what its save services wrote must equal, record for
# record and key for key, what the Linux build's services receive (RECEIVED_DIR, which
# the Linux test checks). A stock count with an extension made by nvx10.dll and one
# made by the host itself must reach the stock-count service.
set -euo pipefail
bin=$1 samples=$2 expected=$3
export WINEDEBUG=-all
# The loader and the system folder of the build's bitness (set by the test).
wine=${QEL_WINE:?no loader named} sys="C:\\windows\\${QEL_WINE_SYSTEM:?no system folder named}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for dll in nvx10.dll QelImport.dll; do "$wine" "$sys\\regsvr32.exe" /s "$(winepath -w "$bin/$dll")"; done
w() { winepath -w "$1"; }
fail=0
import() {  # import NAME TYPE GSP FILE [qelhost options...]
  local name=$1 type=$2 gsp=$3 file=$4
  shift 4
  echo "GSPCheck=$gsp" > "$work/settings.txt"
  if ! "$wine" "$bin/qelhost.exe" --type "$type" --batch --file "$(w "$samples/$file")" \
      --settings "$(w "$work/settings.txt")" --received "$(w "$work/$name.json")" "$@" > "$work/$name.out" 2>&1; then
    echo "qelhost failed for $name:"; cat "$work/$name.out"; fail=1; return
  fi
}
# NAME TYPE GSP FILE [LOCALE|- [RECEIVED]]: the .xlsx and .ods samples hold the .xls ones'
# sheets, and their records must reach the services as the .xls ones' do.
while read -r name type gsp file locale same; do
  [ "$locale" = - ] && locale=
  # Legacy text is read in the ANSI code page, which Wine takes from the Unix locale.
  if [ -n "$locale" ]; then LC_ALL=$locale import "$name" "$type" "$gsp" "$file"; else import "$name" "$type" "$gsp" "$file"; fi
  [ -f "$work/$name.json" ] || { echo "$name: the save service wrote nothing"; fail=1; continue; }
  if ! diff -u "$expected/${same:-$name}.json" "$work/$name.json"; then echo "$name: differs from the Linux build"; fail=1; fi
done <<'LIST'
baseprice 1 0 baseprice.xls
opening_stock 2 0 opening_stock.xls
opening_stock_row_problems 2 0 opening_stock_row_problems.xls
stock_count_standard 3 0 stock_count_standard.xls
stock_count_gsp 3 1 stock_count_gsp.xls
stock_count_standard_gbk 3 0 stock_count_standard_gbk.csv zh_CN.UTF-8
baseprice_xlsx 1 0 baseprice.xlsx - baseprice
opening_stock_xlsx 2 0 opening_stock.xlsx - opening_stock
stock_count_gsp_xlsx 3 1 stock_count_gsp.xlsx - stock_count_gsp
baseprice_ods 1 0 baseprice.ods - baseprice
opening_stock_ods 2 0 opening_stock.ods - opening_stock
stock_count_standard_ods 3 0 stock_count_standard.ods - stock_count_standard
LIST

for maker in nvx host; do
  import "extension_$maker" 3 0 stock_count_standard.xls --extend-made-by "$maker" --extend 盘点人=张三 --extend 单号=PD01
  /usr/bin/python3 - "$expected/stock_count_standard.json" "$work/extension_$maker.json" "$maker" <<'PY' || fail=1
import json, sys
linux, windows, maker = json.load(open(sys.argv[1])), json.load(open(sys.argv[2])), sys.argv[3]
want = ["Object", {"盘点人": ["String", "张三"], "单号": ["String", "PD01"]}]
ok = windows["extension"] == want and windows["records"] == linux["records"]
print(f"extension made by {maker}: {'reaches' if ok else 'does not reach'} the stock-count service")
sys.exit(0 if ok else 1)
PY
done
# The spreadsheet's error crosses back with its number and description, and the
# wizard shows the component's message; nothing reaches a save service. A file of no
# format it reads is told with the formats this build does read.
echo "GSPCheck=0" > "$work/settings.txt"
printf '\x7f''ELF\x02\x01\x01\0\0\0' > "$work/binary.xls"
while IFS='|' read -r name file reason; do
  status=0
  "$wine" "$bin/qelhost.exe" --type 2 --batch --file "$(w "$work/$file")" --settings "$(w "$work/settings.txt")" \
    --received "$(w "$work/none.json")" > "$work/$name.out" 2>&1 || status=$?
  for want in "打开EXCEL文件错误，请检查文件路径与文件类型。" "错误号：1004" "$file" "$reason"; do
    grep -qF "$want" "$work/$name.out" || { echo "$name: no \"$want\""; cat "$work/$name.out"; fail=1; }
  done
  [ "$status" -eq 3 ] || { echo "$name: exit $status, not 3"; fail=1; }
  [ ! -f "$work/none.json" ] || { echo "$name: a save service was called"; fail=1; }
done <<'CASES'
missing|no-such.xls|找不到文件
binary|binary.xls|不是可以打开的格式，无法打开。可以打开的格式有：Excel 工作簿（.xls、.xlsx、.xlsm、.xlsb）、OpenDocument 电子表格（.ods）、文本文件（.csv、.txt）。
CASES
# A sheet the workbook does not have ends the run as the host client's batch mode ends it.
status=0
"$wine" "$bin/qelhost.exe" --type 2 --batch --file "$(w "$samples/opening_stock.xls")" --sheet 没有这张表 \
  --settings "$(w "$work/settings.txt")" --received "$(w "$work/none.json")" > "$work/sheet.out" 2>&1 || status=$?
grep -qF "qelhost: 工作簿中没有名为“没有这张表”的工作表" "$work/sheet.out" || { echo "no such sheet: not told"; cat "$work/sheet.out"; fail=1; }
[ "$status" -eq 3 ] || { echo "no such sheet: exit $status, not 3"; fail=1; }
[ ! -f "$work/none.json" ] || { echo "no such sheet: a save service was called"; fail=1; }

# A PC without a spreadsheet program: the host serves none, and the component opens the
# workbook with the spreadsheet application built into QelImport.dll.
import no_spreadsheet 2 0 opening_stock.xls --no-spreadsheet
if [ -f "$work/no_spreadsheet.json" ]; then
  diff -u "$expected/opening_stock.json" "$work/no_spreadsheet.json" || { echo "no spreadsheet program: differs"; fail=1; }
else
  echo "no spreadsheet program: nothing saved"; cat "$work/no_spreadsheet.out"; fail=1
fi
# Neither can be created (ours not registered either): the message gives 429 and says
# that no spreadsheet application is available.
"$wine" "$sys\\reg.exe" delete 'HKCR\QelImport.Spreadsheet' /f >/dev/null 2>&1
status=0
"$wine" "$bin/qelhost.exe" --type 2 --batch --file "$(w "$samples/opening_stock.xls")" --no-spreadsheet \
  --settings "$(w "$work/settings.txt")" --received "$(w "$work/none.json")" > "$work/neither.out" 2>&1 || status=$?
for want in "打开EXCEL文件错误，请检查文件路径与文件类型。" "错误号：429" "没有可用的电子表格程序"; do
  grep -qF "$want" "$work/neither.out" || { echo "no spreadsheet at all: no \"$want\""; cat "$work/neither.out"; fail=1; }
done
[ "$status" -eq 3 ] && [ ! -f "$work/none.json" ] || { echo "no spreadsheet at all: exit $status or saved"; fail=1; }
"$wine" "$sys\\regsvr32.exe" /s "$(w "$bin/QelImport.dll")"
exit $fail
