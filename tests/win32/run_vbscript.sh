#!/usr/bin/env bash
# run_vbscript.sh BIN_DIR SCRIPT EXPECTED [TEXTS]: registers the two servers, runs the
# script under cscript (arguments: the output file, the texts file) and compares what
# it wrote (UTF-16) with the expected lines. TEXTS (UTF-8, one text a line) reaches the
# script as UTF-16, since cscript reads scripts in the ANSI code page.
set -euo pipefail
bin=$1 script=$2 expected=$3 texts=${4:-/dev/null}
export WINEDEBUG=-all
# The loader and the system folder of the build's bitness (set by the test).
wine=${QEL_WINE:?no loader named} sys="C:\\windows\\${QEL_WINE_SYSTEM:?no system folder named}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for dll in nvx10.dll QelImport.dll; do
  "$wine" "$sys\\regsvr32.exe" /s "$(winepath -w "$bin/$dll")"
done
cp "$script" "$work/test.vbs"
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$texts" | sed 's/\x0a\x00/\x0d\x00\x0a\x00/g'; } > "$work/texts.txt"
status=0
"$wine" "$sys\\cscript.exe" //nologo "$(winepath -w "$work/test.vbs")" "$(winepath -w "$work/out.txt")" \
  "$(winepath -w "$work/texts.txt")" || status=$?
if [ ! -f "$work/out.txt" ]; then
  echo "the script wrote nothing (cscript exit $status)"
  exit 1
fi
iconv -f UTF-16 -t UTF-8 "$work/out.txt" | tr -d '\r' > "$work/out.utf8"
if ! diff -u "$expected" "$work/out.utf8"; then
  echo "VBScript results differ from $expected"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "cscript exit $status"
  exit 1
fi
