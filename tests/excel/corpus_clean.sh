#!/bin/sh
# Runs xlsdump (and xlsdump --count) over every workbook of a folder (the files that
# match PATTERN, *.xls unless given): each must exit 0,
# or 1 with an error number and description. Under the sanitizer build a report of
# the sanitizer makes the run fail.
set -u
dump=$1
dir=$2
pattern=${3:-*.xls}
status=0
for f in "$dir"/$pattern; do
  for mode in "" --count; do
    err=$(timeout 120 "$dump" $mode "$f" 2>&1 >/dev/null)
    rc=$?
    if printf '%s' "$err" | grep -q -e 'Sanitizer' -e 'runtime error'; then
      rc=sanitizer
    elif [ $rc -eq 0 ]; then
      continue
    elif [ $rc -eq 1 ] && printf '%s' "$err" | grep -q '^1004	'; then
      continue
    fi
    echo "FAIL ($rc) $mode $f: $err" | head -c 2000
    status=1
  done
done
exit $status
