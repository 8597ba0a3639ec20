#!/usr/bin/python3
"""Whole-process batch imports of the largest sheets an .xls holds (65,535 data rows),
each beside its floor, in one run: the reader's own pass over the file (xlsdump --count)
plus what the database itself needs to take the same rows (bench/floor: one prepared
INSERT in one transaction for SQLite, the server's binary COPY for PostgreSQL), and for
the stock count also its 131,070 bare flag queries. Every run starts on a fresh
database, the floors too.

usage: import_whole.py QELIMPORT [DATA_DIR] [REPEAT] [--postgres] [--only=LAYOUT,...]
  QELIMPORT  build/<preset>/app/qelimport/qelimport; xlsdump and the floors are taken from
             the same build tree.
  --postgres also the imports into the server QEL_TEST_PG_URI names (scripts/with-postgres.sh).
  --only     just these layouts (opening, count, price), for a quicker look at one of them.
Goals: SQLite imports at most 1.3 x their floor; into PostgreSQL the stock count at most
1.5 x the same import into SQLite, the opening stock at most 1.3 x (read + COPY floor);
peak memory of the price import at most 60 MiB."""
import os
import statistics
import subprocess
import sys
import tempfile
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
ARGS = [a for a in sys.argv[1:] if not a.startswith("--")]
POSTGRES = "--postgres" in sys.argv
BIN = os.path.abspath(ARGS[0])
BUILD = os.path.dirname(os.path.dirname(os.path.dirname(BIN)))
DATA = ARGS[1] if len(ARGS) > 1 else os.path.join(HERE, "..", "build", "bench-data")
REPEAT = int(ARGS[2]) if len(ARGS) > 2 else 5
XLSDUMP = os.path.join(BUILD, "tools", "xlsdump", "xlsdump")
FLOOR = os.path.join(BUILD, "bench", "floor")

LAYOUTS = [("opening", "opening_stock.xls"), ("count", "stock_count.xls"), ("price", "price.xls")]
ONLY = [a.split("=", 1)[1].split(",") for a in sys.argv[1:] if a.startswith("--only=")]
if ONLY:
    LAYOUTS = [(k, f) for k, f in LAYOUTS if k in ONLY[0]]
FLAG_READS = 131070


def timed(cmd):
    """Wall time (s) and peak resident memory (MiB) of one run, start-up included."""
    p = subprocess.run(["/usr/bin/time", "-f", "%e %M", *cmd], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       text=True)
    if p.returncode != 0:
        raise SystemExit("failed (%d): %s\n%s" % (p.returncode, " ".join(cmd), p.stderr[-2000:]))
    seconds, kib = p.stderr.strip().splitlines()[-1].split()
    return float(seconds), int(kib) / 1024


class Fresh:
    """A new database per run: a file in a temporary directory, or a database on the server."""

    def __init__(self, tmp):
        self.tmp, self.n = tmp, 0
        self.base = os.environ.get("QEL_TEST_PG_URI", "")

    def sqlite(self):
        self.n += 1
        return os.path.join(self.tmp, "run%d.db" % self.n)

    def postgres(self):
        name = "qel_bench_" + uuid.uuid4().hex[:8]
        subprocess.run(["psql", self.base, "-qAtc", "CREATE DATABASE " + name], check=True)
        return self.base.rsplit("/", 1)[0] + "/" + name


def median(runs):
    return statistics.median(t for t, _ in runs), max(m for _, m in runs)


def main():
    if not all(os.path.exists(os.path.join(DATA, f)) for _, f in LAYOUTS):
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_large_sheets.py"), DATA], check=True)
    if POSTGRES and not os.environ.get("QEL_TEST_PG_URI"):
        raise SystemExit("--postgres: QEL_TEST_PG_URI is not set; run under scripts/with-postgres.sh")
    print("%-8s %-9s %8s %8s %8s %8s %8s %7s %5s %9s %8s" % ("db", "layout", "read s", "insert s", "flags s",
                                                              "floor s", "ours s", "ratio", "goal", "ours MiB",
                                                              "dry s"))
    print("(dry s: the same import with --dry-run, reading and checking through the component without saving;")
    print(" ours - dry is what the save itself took, beside the insert or COPY floor)")
    sqlite_ours = {}
    with tempfile.TemporaryDirectory() as tmp:
        fresh = Fresh(tmp)
        for kind, name in LAYOUTS:
            path = os.path.join(DATA, name)
            read, insert, flags, ours, dry = [], [], [], [], []
            for _ in range(REPEAT):
                dry.append(timed([BIN, "--batch", "--dry-run", "--type", kind, "--file", path, "--db",
                                  "sqlite:" + fresh.sqlite()]))
                read.append(timed([XLSDUMP, "--count", path]))
                insert.append(timed([os.path.join(FLOOR, "floor_sqlite_insert"), kind, fresh.sqlite()]))
                if kind == "count":
                    flags.append(timed([os.path.join(FLOOR, "floor_flag_queries"), fresh.sqlite(), str(FLAG_READS)]))
                ours.append(timed([BIN, "--batch", "--type", kind, "--file", path, "--db", "sqlite:" + fresh.sqlite()]))
            r, i, o = median(read)[0], median(insert)[0], median(ours)
            f = median(flags)[0] if flags else 0.0
            floor = r + i + f
            sqlite_ours[kind] = o[0]
            ok = o[0] / floor <= 1.3
            print("%-8s %-9s %8.3f %8.3f %8.3f %8.3f %8.3f %7.2f %5.2f %9.1f %8.3f %s" % (
                "sqlite", kind, r, i, f, floor, o[0], o[0] / floor, 1.3, o[1], median(dry)[0], "ok" if ok else "OVER"))
            if kind == "price":
                print("%-8s %-9s peak memory %.1f MiB, goal 60 MiB %s" % ("sqlite", kind, o[1],
                                                                          "ok" if o[1] <= 60 else "OVER"))
        if POSTGRES:
            for kind, name in LAYOUTS:
                path = os.path.join(DATA, name)
                read, copy, ours, dry = [], [], [], []
                for _ in range(REPEAT):
                    dry.append(timed([BIN, "--batch", "--dry-run", "--type", kind, "--file", path, "--db",
                                      fresh.postgres()]))
                    read.append(timed([XLSDUMP, "--count", path]))
                    copy.append(timed([os.path.join(FLOOR, "floor_pg_copy"), kind, fresh.postgres()]))
                    ours.append(timed([BIN, "--batch", "--type", kind, "--file", path, "--db", fresh.postgres()]))
                r, c, o = median(read)[0], median(copy)[0], median(ours)
                if kind == "count":
                    floor, goal, what = sqlite_ours[kind], 1.5, "beside the SQLite import"
                else:
                    floor, goal, what = r + c, 1.3, "beside read + COPY"
                ok = o[0] / floor <= goal
                print("%-8s %-9s %8.3f %8.3f %8s %8.3f %8.3f %7.2f %5.2f %9.1f %8.3f %s (%s)" % (
                    "postgres", kind, r, c, "-", floor, o[0], o[0] / floor, goal, o[1], median(dry)[0],
                    "ok" if ok else "OVER", what))
    return 0


if __name__ == "__main__":
    sys.exit(main())
