#!/usr/bin/python3
"""Whole-process batch imports of the largest sheets an .xls holds (65,535 data rows)
into SQLite, beside python3-xlrd's bare read of the same file, in one run.

usage: import_whole.py QELIMPORT [DATA_DIR] [REPEAT]
Goals: opening stock at most half of xlrd's time; stock count (131,070 flag reads) at
most 1.5 times it; price table at most xlrd's time."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = sys.argv[1]
DATA = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "..", "build", "bench-data")
REPEAT = int(sys.argv[3]) if len(sys.argv) > 3 else 3

XLRD_READ = """
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
n = 0
for sh in book.sheets():
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            sh.cell_value(r, c)
            n += 1
"""

LAYOUTS = [("opening", "opening_stock.xls", 0.5), ("count", "stock_count.xls", 1.5), ("price", "price.xls", 1.0)]


def timed(cmd):
    """Wall time and peak resident memory (KiB) of one run."""
    t0 = time.perf_counter()
    p = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       text=True)
    elapsed = time.perf_counter() - t0
    if p.returncode != 0:
        raise SystemExit("failed (%d): %s\n%s" % (p.returncode, " ".join(cmd), p.stderr[-2000:]))
    return elapsed, int(p.stderr.strip().splitlines()[-1])


def main():
    if not all(os.path.exists(os.path.join(DATA, f)) for _, f, _ in LAYOUTS):
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_large_sheets.py"), DATA], check=True)
    print("%-9s %10s %10s %8s %6s %10s %10s" % ("layout", "xlrd s", "ours s", "ratio", "goal", "xlrd MiB",
                                               "ours MiB"))
    worst = True
    with tempfile.TemporaryDirectory() as tmp:
        env_db = "sqlite:" + os.path.join(tmp, "host.db")
        for kind, name, goal in LAYOUTS:
            path = os.path.join(DATA, name)
            xl, ours, xm, om = [], [], 0, 0
            for _ in range(REPEAT):
                t, m = timed(["/usr/bin/python3", "-c", XLRD_READ, path])
                xl.append(t)
                xm = max(xm, m)
                t, m = timed([BIN, "--batch", "--type", kind, "--file", path, "--db", env_db])
                ours.append(t)
                om = max(om, m)
            x, o = statistics.median(xl), statistics.median(ours)
            ok = o / x <= goal
            worst &= ok
            print("%-9s %10.3f %10.3f %8.2f %6.2f %10.1f %10.1f %s" % (kind, x, o, o / x, goal, xm / 1024, om / 1024,
                                                                       "ok" if ok else "OVER"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
