#!/usr/bin/python3
"""Eight processes start together on a host database that does not exist yet (a missing
SQLite file, an empty PostgreSQL database): every one sets the database up, imports the
same sheet with --on-existing add and exits 0, and every batch is whole. A few rounds,
each on a fresh database.

usage: first_use_e2e.py QELIMPORT SAMPLES_DIR sqlite|postgres
For postgres the server named by QEL_TEST_PG_URI is used (exit 77 = skipped without it)."""
import os
import subprocess
import sys
import tempfile
import uuid

QEL, SAMPLES, BACKEND = sys.argv[1], sys.argv[2], sys.argv[3]
PROCESSES, ROUNDS = 8, 4
SHEET = os.path.join(SAMPLES, "opening_stock.xls")


def sqlite_db(tmp, n):
    path = os.path.join(tmp, "round%d.db" % n)
    uri = "sqlite:" + path

    def query(sql):
        out = subprocess.run(["sqlite3", path, sql], check=True, capture_output=True, text=True).stdout
        return [line.split("|") for line in out.splitlines()]
    return uri, query, lambda: None


def postgres_db(base, n):
    name = "qel_first_%s_%d" % (uuid.uuid4().hex[:8], n)
    subprocess.run(["psql", base, "-qAtc", "CREATE DATABASE " + name], check=True)
    uri = base.rsplit("/", 1)[0] + "/" + name

    def query(sql):
        out = subprocess.run(["psql", uri, "-qAtF", "|", "-c", sql], check=True, capture_output=True,
                             text=True).stdout
        return [line.split("|") for line in out.splitlines()]

    def drop():
        subprocess.run(["psql", base, "-qAtc", "DROP DATABASE " + name], check=True)
    return uri, query, drop


def main():
    base = os.environ.get("QEL_TEST_PG_URI", "")
    if BACKEND == "postgres" and not base:
        print("QEL_TEST_PG_URI is not set: skipped")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for n in range(ROUNDS):
            uri, query, drop = sqlite_db(tmp, n) if BACKEND == "sqlite" else postgres_db(base, n)
            procs = [subprocess.Popen([QEL, "--batch", "--on-existing", "add", "--type", "opening", "--file", SHEET,
                                       "--db", uri], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                     for _ in range(PROCESSES)]
            for p in procs:
                err = p.communicate()[1]
                if p.returncode != 0:
                    failures.append("round %d: exit %d: %s" % (n, p.returncode, err.strip().splitlines()[-3:]))
            batches = query("SELECT id, record_count FROM qel_import_batch ORDER BY id")
            if len(batches) != PROCESSES:
                failures.append("round %d: %d batches" % (n, len(batches)))
            for batch_id, count in batches:
                held = query("SELECT count(*) FROM qel_opening_stock WHERE batch_id = %s" % batch_id)[0][0]
                if held != count or count == "0":
                    failures.append("round %d: batch %s holds %s of %s records" % (n, batch_id, held, count))
            drop()
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
