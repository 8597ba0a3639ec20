#!/usr/bin/python3
"""Whole-process benchmark of the binary workbook reading: `xlsdump --count` on the
65,535-row opening-stock sheet saved as .xlsb (make_large_xlsb.py) beside the same rows as
.xlsx (make_large_xlsx.py), interleaved run by run. Goal: the .xlsb in at most the .xlsx's time.
Both must count the same cells of each kind.

usage: bench_xlsb.py XLSDUMP DATA_DIR [--runs N] [--rows N]"""
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def measure(cmd):
    """Wall time in seconds, max RSS in KiB and the output of one run."""
    t = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t
    if status != 0:
        sys.exit("failed (%d): %s" % (status, " ".join(cmd)))
    return wall, usage.ru_maxrss, out


def ensure(maker, path, rows):
    if not os.path.exists(path):
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, maker), path, str(rows)], check=True)
    return path


def main():
    args = sys.argv[1:]
    xlsdump, data = args[0], args[1]
    runs = int(args[args.index("--runs") + 1]) if "--runs" in args else 5
    rows = int(args[args.index("--rows") + 1]) if "--rows" in args else 65535
    os.makedirs(data, exist_ok=True)
    suffix = "" if rows == 65535 else "_%d" % rows
    files = {"xlsx": ensure("make_large_xlsx.py", os.path.join(data, "opening_stock%s.xlsx" % suffix), rows),
             "xlsb": ensure("make_large_xlsb.py", os.path.join(data, "opening_stock%s.xlsb" % suffix), rows)}
    walls, rss, outs = {k: [] for k in files}, {k: 0 for k in files}, {}
    for _ in range(runs):
        for kind, path in files.items():
            w, r, out = measure([xlsdump, "--count", path])
            walls[kind].append(w)
            rss[kind] = max(rss[kind], r)
            outs[kind] = out
    if outs["xlsx"] != outs["xlsb"]:
        sys.exit("the two files count different cells:\n%s\n%s" % (outs["xlsx"].decode(), outs["xlsb"].decode()))
    print("opening stock, %d data rows; median of %d runs; %s" % (rows, runs, outs["xlsb"].decode().strip()))
    print("%-28s %12s %10s %12s" % ("xlsdump --count", "file (KB)", "wall (ms)", "max RSS (MB)"))
    for kind, path in files.items():
        print("%-28s %12.0f %10.1f %12.1f" % ("." + kind, os.path.getsize(path) / 1024,
                                            statistics.median(walls[kind]) * 1e3, rss[kind] / 1024))
    ratio = statistics.median(walls["xlsb"]) / statistics.median(walls["xlsx"])
    print(".xlsb / .xlsx: %.2f x (goal at most 1 x)" % ratio)


if __name__ == "__main__":
    main()
