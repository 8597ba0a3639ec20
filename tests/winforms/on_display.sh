#!/usr/bin/env bash
# on_display.sh COMMAND...: runs COMMAND on a virtual X display. Every Wine program of
# the run must see it, so that the desktop process the first one starts can draw: a
# Wine server started without a display is let go first.
set -euo pipefail
wineserver -w
exec xvfb-run -a -s "-screen 0 1024x768x24" "$@"
