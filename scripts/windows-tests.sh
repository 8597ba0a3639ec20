#!/usr/bin/env bash
# Builds the Windows half (preset windows: QelImport.dll, nvx10.dll, qelhost.exe and
# the tests) with mingw-w64 and runs the tests labelled windows under Wine, in a
# throw-away Wine prefix that is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=build/windows
JOBS=$(nproc 2>/dev/null || echo 2)

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$JOBS"

export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/qel-wine.XXXXXX")
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# The prefix must be complete before the first test starts a program in it.
wineboot --init >/dev/null 2>&1
wineserver -w

# The Wine tests share the prefix's registry: one at a time.
ctest --test-dir "$BUILD_DIR" -L windows --output-on-failure
