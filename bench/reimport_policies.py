#!/usr/bin/python3
"""The 65,535-row opening-stock sheet imported into a fresh SQLite database, then the
same sheet again under replace and under skip (every record a duplicate), and undo of the
replacing batch. Whole-process times, the median of REPEAT runs.

usage: reimport_policies.py QELIMPORT [DATA_DIR] [REPEAT]
Goals: a re-import under replace or skip at most 1.5 times the first import (the key
check is an index lookup per record); undo under a second."""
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
SHEET = os.path.join(DATA, "opening_stock.xls")


def timed(*args):
    env = dict(os.environ, LANG="zh_CN.UTF-8")
    env.pop("LC_ALL", None)
    t = time.perf_counter()
    p = subprocess.run([BIN, *args], capture_output=True, text=True, env=env)
    elapsed = time.perf_counter() - t
    if p.returncode not in (0, 4):
        sys.exit("%s: exit %d\n%s" % (" ".join(args), p.returncode, p.stderr[-2000:]))
    return elapsed


def main():
    if not os.path.exists(SHEET):
        sys.exit("no %s: run bench/make_large_sheets.py first" % SHEET)
    runs = {"first": [], "replace": [], "skip": [], "undo": []}
    for _ in range(REPEAT):
        with tempfile.TemporaryDirectory() as tmp:
            db = ["--db", "sqlite:" + os.path.join(tmp, "host.db")]
            batch = ["--batch", "--type", "opening", "--file", SHEET] + db
            runs["first"].append(timed(*batch))
            runs["replace"].append(timed(*batch, "--on-existing", "replace"))
            runs["skip"].append(timed(*batch, "--on-existing", "skip"))
            runs["undo"].append(timed("undo", "2", *db))
    # The machine may be shared: the fastest run of each is shown beside the median.
    med = {k: statistics.median(v) for k, v in runs.items()}
    low = {k: min(v) for k, v in runs.items()}
    for k in ("first", "replace", "skip", "undo"):
        ratio = "" if k in ("first", "undo") else "  (%.2f x first, fastest %.2f x; goal <= 1.5)" % (
            med[k] / med["first"], low[k] / low["first"])
        goal = "  (goal < 1 s)" if k == "undo" else ""
        print("%-8s median %.3f s, fastest %.3f s%s%s" % (k, med[k], low[k], ratio, goal))
    ok = med["replace"] <= 1.5 * med["first"] and med["skip"] <= 1.5 * med["first"] and med["undo"] < 1.0
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
