#!/usr/bin/env bash
# at_dpi.sh DPI COMMAND...: runs COMMAND with the Wine prefix's screen at DPI, then puts
# the prefix back to 96.
set -euo pipefail
dpi=$1
shift
setdpi() {
  "${QEL_WINE:?no loader named}" "C:\\windows\\${QEL_WINE_SYSTEM:?no system folder named}\\reg.exe" add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wineserver -w
}
trap 'setdpi 96' EXIT
setdpi "$dpi"
"$@"
