#!/bin/sh
# default_database.sh QELIMPORT SAMPLES_DIR: what `make run` does without a display, on the
# embedded database it finds by itself: --where names the user's data folder's host.db
# (and makes no database), the sample imported twice, the second replacing the first, both
# in that file's history.
set -u
bin=$1 samples=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
no() { echo "FAIL: $*"; fail=1; }
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME="$tmp/home" "$@"; }

[ "$(run "$bin" --where)" = "SQLite $tmp/home/.local/share/qelimport/host.db" ] || no "--where without XDG_DATA_HOME"
db="$tmp/data/qelimport/host.db"
where=$(run XDG_DATA_HOME="$tmp/data" "$bin" --where)
[ "$where" = "SQLite $db" ] || no "--where says \"$where\""
[ ! -e "$db" ] || no "--where made the database"

for pass in 1 2; do
  run XDG_DATA_HOME="$tmp/data" "$bin" --batch --type opening --file "$samples/opening_stock.xls" \
    --on-existing replace >"$tmp/out$pass" 2>"$tmp/err$pass" || { no "import $pass failed"; cat "$tmp/err$pass"; }
done
[ -f "$db" ] || no "no database at $db"
grep -qF "已取代6条已有记录" "$tmp/err2" || { no "the second import replaced nothing"; cat "$tmp/err2"; }
batches=$(run XDG_DATA_HOME="$tmp/data" "$bin" history | grep -c "opening_stock.xls")
[ "$batches" -eq 2 ] || no "history lists $batches batches, not 2"
exit $fail
