#!/usr/bin/python3
"""Whole-process batch imports of the largest sheets an .xls holds (65,535 data rows),
each beside its floor, in one run: the reader's own pass over the file (xlsdump --count)
plus what the database itself needs to take the same rows (bench/floor: for SQLite one
prepared single-row INSERT, and prepared INSERTs of 64 rows a statement, each in one
transaction; the server's binary COPY for PostgreSQL), and for the stock count also its
131,070 bare flag queries. The SQLite imports are run again on two cores and on one
(taskset -c 0,1 and -c 0). Every run starts on a fresh database, the floors too.

usage: import_whole.py QELIMPORT [DATA_DIR] [REPEAT] [--postgres] [--only=LAYOUT,...] [--million]
                      [--before=QELIMPORT]
  QELIMPORT  build/<preset>/app/qelimport/qelimport; xlsdump and the floors are taken from
             the same build tree.
  --postgres also the imports into the server QEL_TEST_PG_URI names (scripts/with-postgres.sh).
  --only     just these layouts (opening, count, price), for a quicker look at one of them.
  --million  also the 1,000,000-row opening stock, as .xlsx and as .csv, into SQLite: time
             on every core and on two, and peak memory (the files are made by make_large_xlsx.py /
             make_large_formats.py when missing); and the 64-row floor of a million rows.
  --before   with --million, another build's import of the same files beside ours, interleaved.
Goals: SQLite imports at most 1.3 x (read + multi-row insert floor); the dry run (the same
save, rolled back) no slower than the real run (1.05 x, for noise) for the opening stock; into PostgreSQL the stock count at most
1.5 x the same import into SQLite, the opening stock at most 1.3 x (read + COPY floor);
peak memory of the price import at most 60 MiB; the 1,000,000-row .xlsx opening stock
into SQLite at most 300 MiB at peak (the whole process: SQLite's page cache counts too), on two
cores at most 3.5 s and 1.5 x the every-core time."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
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
ROWS = 65535
MULTI = 64  # rows per statement of the multi-row floor
TASKSET = shutil.which("taskset")
MILLION = "--million" in sys.argv
BEFORE = next((os.path.abspath(a.split("=", 1)[1]) for a in sys.argv[1:] if a.startswith("--before=")), None)
MILLION_ROWS = 1000000
MILLION_GOAL_MIB = 300


def timed(cmd, cpus=None):
    """Wall time (s) and peak resident memory (MiB) of one run, start-up included; on the
    cores `cpus` names (taskset's list) when given."""
    if cpus:
        cmd = [TASKSET, "-c", cpus, *cmd]
    t = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t
    if status != 0:
        raise SystemExit("failed (%d): %s\n%s" % (status, " ".join(cmd), err.decode(errors="replace")[-2000:]))
    return wall, usage.ru_maxrss / 1024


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


def million_file(ext):
    path = os.path.join(DATA, "opening_stock_1m." + ext)
    if not os.path.exists(path):
        maker = ("excel/make_large_xlsx.py", path, str(MILLION_ROWS)) if ext == "xlsx" else \
            ("make_large_formats.py", path, str(MILLION_ROWS))
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, maker[0]), *maker[1:]], check=True)
    return path


def million(fresh):
    """The 1,000,000-row opening stock into SQLite, as .xlsx and as .csv, on every core and on
    two (taskset -c 0,1), with the build --before names beside it when given, the runs
    interleaved: median times and the median of the runs' peak memory (the figure the goal
    is for), with every run's peak; and the 64-row insert floor of a million rows on two cores,
    the save's own share of the two-core time."""
    builds = ([("before", BEFORE)] if BEFORE else []) + [("", BIN)]
    floor_runs = []
    for ext in ("xlsx", "csv"):
        path = million_file(ext)
        got = {}
        for _ in range(REPEAT):
            for name, binary in builds:
                cmd = [binary, "--batch", "--type", "opening", "--file", path, "--db"]
                got.setdefault((name, None), []).append(timed(cmd + ["sqlite:" + fresh.sqlite()]))
                if TASKSET:
                    got.setdefault((name, "0,1"), []).append(timed(cmd + ["sqlite:" + fresh.sqlite()], "0,1"))
            if ext == "xlsx" and TASKSET:
                floor_runs.append(timed([os.path.join(FLOOR, "floor_sqlite_insert"), "opening", fresh.sqlite(),
                                         str(MILLION_ROWS), str(MULTI)], "0,1"))
        for name, _ in builds:
            runs = got[(name, None)]
            all_t = statistics.median(t for t, _ in runs)
            peak = statistics.median(m for _, m in runs)
            verdict = ("goal %d MiB %s" % (MILLION_GOAL_MIB, "ok" if peak <= MILLION_GOAL_MIB else "OVER")) \
                if ext == "xlsx" else "(no goal of its own)"
            label = "opening 1,000,000 rows .%-4s%s" % (ext, " " + name if name else "")
            print("%-8s %-38s %7.3f s, peak %.1f MiB (runs: %s) %s" % (
                "sqlite", label, all_t, peak, " ".join("%.0f" % m for _, m in runs), verdict))
            if TASKSET:
                two = statistics.median(t for t, _ in got[(name, "0,1")])
                goal = ("goal 3.5 s and 1.5 x: %s" % ("ok" if two <= 3.5 and two / all_t <= 1.5 else "OVER")) \
                    if ext == "xlsx" else ""
                print("%-8s %-38s %7.3f s on two cores, %.2f x every core %s" % ("sqlite", label, two, two / all_t,
                                                                                 goal))
    if floor_runs:
        print("%-8s 64-row insert floor of 1,000,000 rows on two cores: %.3f s" % (
            "sqlite", statistics.median(t for t, _ in floor_runs)))


def main():
    if not all(os.path.exists(os.path.join(DATA, f)) for _, f in LAYOUTS):
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_large_sheets.py"), DATA], check=True)
    if POSTGRES and not os.environ.get("QEL_TEST_PG_URI"):
        raise SystemExit("--postgres: QEL_TEST_PG_URI is not set; run under scripts/with-postgres.sh")
    print("%-8s %-9s %7s %7s %7s %7s %7s %7s %6s %6s %7s %7s %8s %7s %6s" % (
        "db", "layout", "read s", "ins1 s", "ins64 s", "flags s", "floor s", "ours s", "/ins1", "/ins64", "2core s",
        "1core s", "ours MiB", "dry s", "dry/us"))
    print("(floor: read + 64-row insert + flags; /ins1, /ins64: ours over read + the single-row or the 64-row floor,")
    print(" goal 1.3 over the 64-row one; 2core, 1core: the same import under taskset -c 0,1 and -c 0; dry: the")
    print(" import with --dry-run, which saves inside a transaction it rolls back, dry/us its ratio to ours)")
    sqlite_ours = {}
    with tempfile.TemporaryDirectory() as tmp:
        fresh = Fresh(tmp)
        for kind, name in LAYOUTS:
            path = os.path.join(DATA, name)
            read, single, multi, flags, ours, two, one, dry = [], [], [], [], [], [], [], []
            floor_bin = os.path.join(FLOOR, "floor_sqlite_insert")
            for _ in range(REPEAT):
                dry.append(timed([BIN, "--batch", "--dry-run", "--type", kind, "--file", path, "--db",
                                  "sqlite:" + fresh.sqlite()]))
                read.append(timed([XLSDUMP, "--count", path]))
                single.append(timed([floor_bin, kind, fresh.sqlite(), str(ROWS), "1"]))
                multi.append(timed([floor_bin, kind, fresh.sqlite(), str(ROWS), str(MULTI)]))
                if kind == "count":
                    flags.append(timed([os.path.join(FLOOR, "floor_flag_queries"), fresh.sqlite(), str(FLAG_READS)]))
                batch = [BIN, "--batch", "--type", kind, "--file", path, "--db"]
                ours.append(timed(batch + ["sqlite:" + fresh.sqlite()]))
                if TASKSET:
                    two.append(timed(batch + ["sqlite:" + fresh.sqlite()], "0,1"))
                    one.append(timed(batch + ["sqlite:" + fresh.sqlite()], "0"))
            r, i1, i64, o = median(read)[0], median(single)[0], median(multi)[0], median(ours)
            f = median(flags)[0] if flags else 0.0
            floor = r + i64 + f
            sqlite_ours[kind] = o[0]
            ok = o[0] / floor <= 1.3
            d = median(dry)[0]
            cores = ("%7.3f %7.3f" % (median(two)[0], median(one)[0])) if TASKSET else "%7s %7s" % ("-", "-")
            print("%-8s %-9s %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %6.2f %6.2f %s %8.1f %7.3f %6.2f %s" % (
                "sqlite", kind, r, i1, i64, f, floor, o[0], o[0] / (r + i1 + f), o[0] / floor, cores, o[1], d, d / o[0],
                "ok" if ok else "OVER"))
            if kind == "opening":
                print("%-8s %-9s dry run %.2f x the real run, goal 1.05 %s" % ("sqlite", kind, d / o[0],
                                                                              "ok" if d / o[0] <= 1.05 else "OVER"))
            if kind == "price":
                print("%-8s %-9s peak memory %.1f MiB, goal 60 MiB %s" % ("sqlite", kind, o[1],
                                                                          "ok" if o[1] <= 60 else "OVER"))
        if MILLION:
            million(fresh)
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
