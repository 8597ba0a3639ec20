#!/usr/bin/env bash
# compare_dumps.sh XLSDUMP DUMPS_DIR FORMATS_DIR CORPUS_DIR: xlsdump's reading of the
# workbooks below must be DUMPS_DIR/NAME.txt, line for line. Run by the Linux tests with the
# Linux xlsdump, and by the Windows tests with xlsdump.exe under the loader QEL_WINE (given
# Windows paths), so the two builds are held to one reading: packages encrypted with the
# default password (ours, one holding a binary workbook, and Excel's own in the corpus), an
# .xls encrypted with the default password, and BIFF2-4 files, whose one sheet is named after
# the file. The corpus is optional: its files are skipped when it is not there.
set -euo pipefail
xlsdump=$1 dumps=$2 formats=$3 corpus=$4
export WINEDEBUG=-all
fail=0 compared=0
while read -r dir name; do
  case $dir in formats) file=$formats/$name ;; modern) file=$corpus/../corpus-modern/$name ;; *) file=$corpus/$name ;; esac
  if [ ! -f "$file" ]; then
    [ "$dir" = formats ] && { echo "$name: missing"; fail=1; }
    continue
  fi
  if [ -n "${QEL_WINE:-}" ]; then
    out=$("$QEL_WINE" "$xlsdump" "$(winepath -w "$file")" | tr -d '\r') || { echo "$name: xlsdump failed"; fail=1; continue; }
  else
    out=$("$xlsdump" "$file") || { echo "$name: xlsdump failed"; fail=1; continue; }
  fi
  if ! diff -u "$dumps/$name.txt" <(printf '%s\n' "$out"); then echo "$name: read otherwise"; fail=1; fi
  compared=$((compared + 1))
done <<'LIST'
formats default_password_agile.xlsx
formats default_password_standard.xlsx
formats stock_count_standard_agile.xlsb
modern edr-TestExcel_2040.xlsx
modern edr-strict-TestExcel_2040.xlsx
corpus edr-protectedsheet-xxx.xls
corpus edr-as3xls_BIFF2.xls
corpus edr-Test_git_issue_466_biff3.xls
corpus xlrd-biff4_no_format_no_window2.xls
LIST
echo "$compared workbooks read as their dumps say"
exit $fail
