#!/usr/bin/env bash
# Builds the Windows half twice, 64-bit (preset windows) and 32-bit (preset windows32):
# QelImport.dll, nvx10.dll, qelhost.exe and the tests, with mingw-w64. Runs the tests
# labelled windows of both under Wine, in one throw-away 64-bit (WoW64) prefix that is
# removed afterwards: each build is registered by the regsvr32 of its bitness and run
# by its own loader, so the two sit side by side as on a Windows PC.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 2)
PRESETS=(windows windows32)

# The two builds side by side, each with half the cores.
pids=()
for preset in "${PRESETS[@]}"; do
  ( cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j $(( (JOBS + 1) / 2 )) ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/qel-wine.XXXXXX")
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# The prefix must be complete before the first test starts a program in it; the 64-bit
# loader makes it, with its 32-bit half (syswow64).
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
wineserver -w

# The Wine tests share the prefix's registry: one at a time, one build after the other.
status=0
for preset in "${PRESETS[@]}"; do
  echo "== Windows tests, build/$preset"
  ctest --test-dir "build/$preset" -L windows --output-on-failure || status=1
done
exit $status
