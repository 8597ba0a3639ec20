#!/usr/bin/env bash
# Runs every test of a built tree: the unit and end-to-end tests under a throw-away
# PostgreSQL server, the Windows build under Wine, the sanitizer run over the corpus and
# the fuzz replay.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build/release}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
JOBS=$(nproc 2>/dev/null || echo 2)

echo "== tests (ctest, with PostgreSQL on loopback)"
bash scripts/with-postgres.sh ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"

echo "== Windows build (mingw-w64) and its tests under Wine"
bash scripts/windows-tests.sh

if [ -f scripts/run-sanitized.sh ]; then
  echo "== sanitizer build"
  bash scripts/run-sanitized.sh
fi
if [ -f fuzz/run.sh ]; then
  echo "== fuzz replay and bounded fuzz"
  corpus=$(sed -n 's/^QEL_CORPUS_DIR:PATH=//p' "$BUILD_DIR/CMakeCache.txt")
  FUZZ_CORPUS="$corpus" FUZZ_SECONDS=${FUZZ_SECONDS:-120} sh fuzz/run.sh
fi
echo "== all tests passed"
