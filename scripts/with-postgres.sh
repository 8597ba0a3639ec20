#!/usr/bin/env bash
# with-postgres.sh CMD [ARGS...]
#
# Runs CMD with a throw-away PostgreSQL server: a fresh cluster in a temporary
# directory, listening on 127.0.0.1 only (on a free port) and on a unix socket inside
# that directory. CMD sees
#   QEL_TEST_PG_URI=postgresql://USER@127.0.0.1:PORT/postgres      (no password asked)
#   QEL_TEST_PG_PW_URI=postgresql://qel_pw@127.0.0.1:PORT/postgres  (password asked)
#   QEL_TEST_PG_PASSWORD=...  the password of qel_pw, made up for this run
# The server is stopped and the directory removed when CMD ends, however it ends;
# the script exits with CMD's status.
#
# The cluster trusts local connections except those of qel_pw: it is reachable from
# this machine only, lives for one run and holds nothing but test data. Run as root,
# the server runs as the "postgres" account, since PostgreSQL refuses to run as root.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 CMD [ARGS...]" >&2
  exit 2
fi

pgbin=${QEL_PG_BIN:-}
if [ -z "$pgbin" ]; then
  pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
fi
if [ -z "$pgbin" ] || [ ! -x "$pgbin/initdb" ]; then
  echo "with-postgres: PostgreSQL server binaries not found (install the postgresql package)" >&2
  exit 2
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/qel-pg.XXXXXX")
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  user=postgres
  chown "$user": "$dir"
  run_as=(runuser -u "$user" --)
else
  user=$(id -un)
fi

started=0
cleanup() {
  if [ "$started" -eq 1 ]; then
    "${run_as[@]}" "$pgbin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"${run_as[@]}" "$pgbin/initdb" -D "$dir/data" -U "$user" -A trust -E UTF8 --locale=C.UTF-8 \
  --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }

# The one role that must give a password; first match wins in pg_hba.conf.
hba="$dir/data/pg_hba.conf"
{ echo "host all qel_pw 127.0.0.1/32 scram-sha-256"; cat "$hba"; } >"$hba.new"
mv "$hba.new" "$hba"
if [ "$(id -u)" -eq 0 ]; then chown "$user": "$hba"; fi

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Another process may take the port between the probe and the start: try a few.
for attempt in 1 2 3 4 5; do
  port=$(free_port)
  if "${run_as[@]}" "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
      start >/dev/null 2>&1; then
    started=1
    break
  fi
done
if [ "$started" -ne 1 ]; then
  echo "with-postgres: the server did not start" >&2
  cat "$dir/server.log" >&2 || true
  exit 1
fi

password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
"${run_as[@]}" "$pgbin/psql" -q -X -h "$dir" -p "$port" -U "$user" -d postgres \
  -c "CREATE ROLE qel_pw LOGIN PASSWORD '$password'" >/dev/null

export QEL_TEST_PG_URI="postgresql://$user@127.0.0.1:$port/postgres"
export QEL_TEST_PG_PW_URI="postgresql://qel_pw@127.0.0.1:$port/postgres"
export QEL_TEST_PG_PASSWORD="$password"
set +e
"$@"
status=$?
set -e
exit "$status"
