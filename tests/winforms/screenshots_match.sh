#!/usr/bin/env bash
# Renders the wizard's seven steps in its Win32 window (qelhost --screenshot) under Xvfb, in
# a Wine virtual desktop, which draws the windows' frames and title bars, and compares
# the controls' rectangles with the Qt renderer's pictures of the same steps.
# Usage (on a display, on_display.sh): screenshots_match.sh BIN_DIR QT_PICTURES OUT_DIR
set -euo pipefail
bin=$1 qt=$2 out=$3
wine=${QEL_WINE:?no loader named} sys="C:\\windows\\${QEL_WINE_SYSTEM:?no system folder named}"
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
# A Chinese system links its UI font to a CJK face; so does this prefix, for the title bar.
"$wine" "$sys\\reg.exe" add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma \
  /t REG_MULTI_SZ /d 'wqy-zenhei.ttc,WenQuanYi Zen Hei' /f >/dev/null 2>&1
"$wine" explorer /desktop=qelpictures,640x480 "$bin/qelhost.exe" --screenshot "$(winepath -w "$out")" >/dev/null 2>&1
/usr/bin/python3 "$here/compare_screenshots.py" "$qt" "$out"
