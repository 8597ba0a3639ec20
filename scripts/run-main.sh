#!/usr/bin/env bash
# The main job. With a display: the wizard on the embedded database. Without one: the
# bundled opening-stock sample imported in batch mode into the embedded database.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build/release}
BIN="$BUILD_DIR/app/qelimport/qelimport"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  exec "$BIN" --type opening
fi
echo "No display: importing samples/opening_stock.xls in batch mode."
# Run again, the sample's batch replaces the one before (marked superseded, undo brings it back).
set +e
"$BIN" --batch --type opening --file samples/opening_stock.xls --on-existing replace
rc=$?
set -e
echo "Host database: $("$BIN" --where)"
"$BIN" history | tail -n 5
exit $rc
