#!/bin/sh
# Converts every .xls of the corpus to .xlsx and .ods with LibreOffice (Debian's
# libreoffice-calc-nogui), for the format differential check; the output is committed in
# converted/, so that the check runs without LibreOffice. Files whose .xlsx or .ods is over
# 100 KB are left out to keep the committed set small.
# usage: convert_corpus.sh CORPUS_DIR [OUT_DIR]
set -u
corpus=$1
out=${2:-$(dirname "$0")/converted}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
for fmt in xlsx ods; do
  mkdir -p "$work/$fmt"
  for f in "$corpus"/*.xls; do
    # A profile of its own, so that no running LibreOffice is reused or changed.
    timeout 60 soffice -env:UserInstallation=file://"$work"/profile --headless --convert-to "$fmt" \
      --outdir "$work/$fmt" "$f" >/dev/null 2>&1
  done
done
for x in "$work"/xlsx/*.xlsx; do
  [ -f "$x" ] || continue
  base=$(basename "$x" .xlsx)
  o="$work/ods/$base.ods"
  [ -f "$o" ] || continue
  if [ "$(stat -c %s "$x")" -le 102400 ] && [ "$(stat -c %s "$o")" -le 102400 ]; then
    cp "$x" "$o" "$out/"
  fi
done
