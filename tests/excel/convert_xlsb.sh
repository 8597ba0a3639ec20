#!/bin/sh
# Converts every .xlsb of the modern corpus to .xlsx with LibreOffice (Debian's
# libreoffice-calc-nogui), for the binary workbooks' differential check; the output is
# committed in converted-xlsb/, so that the check runs without LibreOffice. A file
# LibreOffice cannot read (the encrypted one) gives nothing.
# usage: convert_xlsb.sh MODERN_CORPUS_DIR [OUT_DIR]
set -u
corpus=$1
out=${2:-$(dirname "$0")/converted-xlsb}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
for f in "$corpus"/*.xlsb; do
  # A profile of its own, so that no running LibreOffice is reused or changed.
  timeout 60 soffice -env:UserInstallation=file://"$work"/profile --headless --convert-to xlsx \
    --outdir "$work/xlsx" "$f" >/dev/null 2>&1
done
cp "$work"/xlsx/*.xlsx "$out/"
