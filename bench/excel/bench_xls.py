#!/usr/bin/python3
"""Whole-process benchmark, side by side in one run: `xlsdump --count` against
python3-xlrd (open_workbook plus every cell_value) on the largest sheets an .xls holds.
Reports median wall time, peak memory (max RSS) and their ratios; with --scaling also
a quarter-size file, to show that reading time grows linearly with the records.

usage: bench_xls.py XLSDUMP DATA_DIR [--runs N] [--scaling]"""
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MAKER = os.path.join(HERE, "..", "make_large_sheets.py")
XLRD_ALL = """
import sys, time, xlrd
t = time.perf_counter()
book = xlrd.open_workbook(sys.argv[1])
for sh in book.sheets():
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            sh.cell_value(r, c)
print(time.perf_counter() - t)
"""


def measure(cmd):
    """Wall time in seconds, max RSS in KiB and stdout of one run."""
    t = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t
    if status != 0:
        sys.exit("failed: %s" % " ".join(cmd))
    return wall, usage.ru_maxrss, out.decode()


def ensure(data, name, rows):
    path = os.path.join(data, name)
    if not os.path.exists(path):
        subprocess.run(["/usr/bin/python3", MAKER, data] + ([str(rows)] if rows != 65535 else []), check=True)
    return path


def bench(xlsdump, path, runs):
    ours, theirs, inproc, rss_ours, rss_theirs = [], [], [], 0, 0
    for _ in range(runs):  # interleaved, so both see the same machine
        w, rss, _ = measure([xlsdump, "--count", path])
        ours.append(w)
        rss_ours = max(rss_ours, rss)
        w, rss, out = measure(["/usr/bin/python3", "-c", XLRD_ALL, path])
        theirs.append(w)
        inproc.append(float(out.strip()))
        rss_theirs = max(rss_theirs, rss)
    return statistics.median(ours), statistics.median(theirs), statistics.median(inproc), rss_ours, rss_theirs


def main():
    args = sys.argv[1:]
    xlsdump, data = args[0], args[1]
    runs = int(args[args.index("--runs") + 1]) if "--runs" in args else 5
    path = ensure(data, "opening_stock.xls", 65535)
    size = os.path.getsize(path)
    ours, theirs, inproc, rss_ours, rss_theirs = bench(xlsdump, path, runs)
    print("file: %s, %d bytes, 65,535 data rows" % (path, size))
    print("%-34s %10s %12s" % ("", "wall (ms)", "max RSS (MB)"))
    print("%-34s %10.1f %12.1f" % ("xlsdump --count", ours * 1e3, rss_ours / 1024))
    print("%-34s %10.1f %12.1f" % ("xlrd open + every cell_value", theirs * 1e3, rss_theirs / 1024))
    print("%-34s %10.1f" % ("  of which inside the interpreter", inproc * 1e3))
    print("time ratio ours/xlrd: 1/%.1f (in-process xlrd: 1/%.1f); goal 1/20" % (theirs / ours, inproc / ours))
    print("peak memory / file size: %.2f; goal at most 3" % (rss_ours * 1024 / size))
    if "--scaling" in args:
        quarter_dir = os.path.join(data, "quarter")
        os.makedirs(quarter_dir, exist_ok=True)
        qpath = ensure(quarter_dir, "opening_stock.xls", 16383)
        q = statistics.median(measure([xlsdump, "--count", qpath])[0] for _ in range(runs))
        print("scaling: 16,383 rows %.1f ms, 65,535 rows %.1f ms (x%.2f for x4 the rows)" % (q * 1e3, ours * 1e3, ours / q))


if __name__ == "__main__":
    main()
