#!/usr/bin/python3
"""The 65,535-row opening-stock sheet imported into a fresh SQLite database, then the
same sheet again under replace and under skip (every record a duplicate), and undo of the
replacing batch; then, into another fresh database, the same sheet twelve times under add,
each import's earlier records still live beside the new. Whole-process times, the median
of REPEAT runs, and peak memory of the whole process.

usage: reimport_policies.py QELIMPORT [DATA_DIR] [REPEAT]
Goals: a re-import under replace or skip at most 1.5 times the first import (the key
check is an index lookup per record); undo under a second; the twelfth add at most 1.2
times the first in time and in memory."""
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


ADDS = 12


def measured(*args):
    """Wall time (s) and peak resident memory (MiB) of one run."""
    env = dict(os.environ, LANG="zh_CN.UTF-8")
    env.pop("LC_ALL", None)
    t = time.perf_counter()
    p = subprocess.Popen([BIN, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    err = p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    elapsed = time.perf_counter() - t
    code = os.waitstatus_to_exitcode(status)
    # 5: every record skipped, which the skip run is.
    if code not in (0, 4) and not (code == 5 and "skip" in args):
        sys.exit("%s: exit %d\n%s" % (" ".join(args), code, err.decode(errors="replace")[-2000:]))
    return elapsed, usage.ru_maxrss / 1024


def timed(*args):
    return measured(*args)[0]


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

    adds = [[] for _ in range(ADDS)]
    for _ in range(REPEAT):
        with tempfile.TemporaryDirectory() as tmp:
            db = ["--db", "sqlite:" + os.path.join(tmp, "host.db")]
            for n in range(ADDS):
                adds[n].append(measured("--batch", "--type", "opening", "--file", SHEET, "--on-existing", "add", *db))
    first_t, first_m = statistics.median(t for t, _ in adds[0]), max(m for _, m in adds[0])
    last_t, last_m = statistics.median(t for t, _ in adds[-1]), max(m for _, m in adds[-1])
    print("add      first %.3f s %.1f MiB, twelfth %.3f s %.1f MiB: %.2f x in time, %.2f x in memory (goal <= 1.2)"
          % (first_t, first_m, last_t, last_m, last_t / first_t, last_m / first_m))
    print("         each: " + " ".join("%.2f" % statistics.median(t for t, _ in a) for a in adds))
    ok = ok and last_t <= 1.2 * first_t and last_m <= 1.2 * first_m
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
